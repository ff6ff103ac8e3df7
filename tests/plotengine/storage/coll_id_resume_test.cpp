// The plot collection counter never hands out an id that stored states already carry, even when the
// settings box had to be set aside or lost frames.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/box_store.h"
#include "plotengine/state_storage/plot_state_store.h"

namespace pe = sondrix::plotengine;
using sondrix::core::Box;
using sondrix::core::BoxStore;
using sondrix::core::BoxValue;

namespace {

TEST(CollectionIdResumeTest, CounterResumesAboveTheLargestStoredCollection)
{
    struct Case {
        const char* name;
        QStringList stateKeys;
        // The counter stored before the run; none: never stored.
        std::optional<std::int64_t> storedCounter;
        bool settingsUnreadable;
        std::int64_t expected;
    } cases[] = {
        {"nothing stored", {}, std::nullopt, false, 0},
        {"settings box set aside", {QStringLiteral("f1-3-0"), QStringLiteral("my-file-7-2")}, std::nullopt, true, 8},
        {"counter stepped back", {QStringLiteral("f1-5-1")}, 3, false, 6},
        {"counter ahead stays", {QStringLiteral("f1-5-1")}, 10, false, 10},
        {"keys that are no state keys", {QStringLiteral("plain"), QStringLiteral("a-b")}, std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + QStringLiteral("/store/");
        {
            BoxStore store;
            store.init(folder);
            Box& data = store.openBox(pe::kPlotStatesDataBox);
            for (const QString& key : c.stateKeys) {
                data.put(key, BoxValue());
            }
            Box& settings = store.openBox(pe::kNetCDF4SettingsBox);
            if (c.storedCounter) {
                settings.put(pe::kPlotCollIdKey, BoxValue(*c.storedCounter));
            }
        }
        if (c.settingsUnreadable) {
            // A frame whose checksum holds but whose value has a tag no reader knows.
            QByteArray frame = Box::encodeFrame(BoxStore(), pe::kPlotCollIdKey, BoxValue(1));
            frame[4 + 2 + pe::kPlotCollIdKey.size()] = 12;
            const auto crc = sondrix::core::crc32(frame.constData(), frame.size() - 4);
            for (int i = 0; i < 4; ++i) {
                frame[frame.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
            }
            QFile f(BoxStore::boxFilePath(folder, pe::kNetCDF4SettingsBox));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(frame);
        }
        BoxStore store;
        pe::PlotStateStore::open(folder, store);
        EXPECT_EQ(pe::plotCollIdGenerator(store), c.expected);
    }
}

}  // namespace
