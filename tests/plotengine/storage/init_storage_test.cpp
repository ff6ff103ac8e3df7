/*
 * Runs initStorage on temporary folders and checks both outcomes. On success the three boxes are
 * open in the given BoxStore and the collection counter carries on from an earlier store. On
 * failure an error is thrown and the settings box stays closed. initError turns the error into
 * text, so both tests compare strings.
 */
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/box_store.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "plotengine/storage/init_storage.h"
#include "support/run_task.h"

namespace pe = sondrix::plotengine;
using sondrix::core::BoxStore;
using sondrix::testing::runTask;

namespace {

const QStringList kBoxes = {pe::kPlotStatesDataBox, pe::kPlotStatesOverviewBox, pe::kNetCDF4SettingsBox};

// The error text of initStorage, empty on success.
std::string initError(const QString& folder, BoxStore& store)
{
    try {
        runTask(pe::initStorage(folder, store));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(InitStorageTest, OpensTheThreeBoxesInTheFolderAndKeepsWhatAnEarlierRunStored)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/user_data'hive_store/");
    {
        // The inner scope ends this store before a second one opens the same folder.
        BoxStore store;
        ASSERT_EQ(initError(folder, store), "");
        for (const QString& name : kBoxes) {
            EXPECT_TRUE(store.isBoxOpen(name)) << name.toStdString();
        }
        EXPECT_EQ(pe::plotCollIdGenerator(store), 0);
    }
    BoxStore again;
    ASSERT_EQ(initError(folder, again), "");
    // The first run handed out 0, so getting 1 from a new store shows that the counter was written
    // to disk.
    EXPECT_EQ(pe::plotCollIdGenerator(again), 1);
}

TEST(InitStorageTest, FailsWithTheStoresErrorWhenSomethingCannotBeOpened)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> spoil;
    };
    const Case cases[] = {
        {"the folder is a file",
         [](const QString& folder) {
             // Opening for writing creates an empty regular file where the folder should go.
             QFile f(folder);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"the second box is a folder",
         [](const QString& folder) {
             EXPECT_TRUE(QDir().mkpath(BoxStore::boxFilePath(folder, pe::kPlotStatesOverviewBox)));
         }},
    };
    QTemporaryDir tmp;
    int i = 0;
    for (const Case& c : cases) {
        // Each case spoils a folder of its own, so the first cannot affect the second.
        const QString folder = tmp.path() + QStringLiteral("/store%1").arg(i++);
        c.spoil(folder);
        BoxStore store;
        EXPECT_NE(initError(folder, store), "") << c.what;
        EXPECT_FALSE(store.isBoxOpen(pe::kNetCDF4SettingsBox)) << c.what;
    }
}

}  // namespace
