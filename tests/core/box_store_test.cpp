/*
 * Checks the box file format and the store's ordinary behaviour: the exact bytes of a frame,
 * values read back after a reopening, and what is refused. PairAdapter stands for a record type of
 * the application, and the fixture registers it after each init. Some tests write through a Box
 * and inspect the file, while others place hand-made bytes first and then open the box. Frames for
 * the latter come from Box::encodeFrame and are bent at known offsets.
 */
#include "core/box_store.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::core {
namespace {

// A record of two ints, enough to exercise record tags and field bodies.
struct Pair {
    std::int64_t a = 0;
    std::int64_t b = 0;
};

class PairAdapter : public BoxAdapter {
public:
    int typeId() const override { return 5; }
    void write(BoxWriter& w, const BoxRecord& r) const override
    {
        // The field numbers written here are the ones read() looks up, so the two must change
        // together.
        w.writeFields({{0, r.as<Pair>().a}, {1, r.as<Pair>().b}});
    }
    BoxRecord read(BoxReader& r) const override
    {
        auto f = r.readFields();
        // The type id has to equal typeId(), since it is what links a record to its adapter. The
        // at() calls throw if a field is absent instead of making up a value.
        return BoxRecord::own(5, std::make_shared<const Pair>(Pair{f.at(0).toInt(), f.at(1).toInt()}));
    }
};

class BoxStoreTest : public testing::TempHomeTest {
protected:
    void SetUp() override
    {
        store.init(QDir(home.path()).filePath(QStringLiteral("store")));
        store.registerAdapter(std::make_unique<PairAdapter>());
    }
    QByteArray fileBytes(const QString& box)
    {
        QFile f(BoxStore::boxFilePath(store.folder(), box));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Has to run before the box is opened, and makes the folder because nothing may have been
    // stored yet.
    void writeBytes(const QString& box, const QByteArray& bytes)
    {
        QDir().mkpath(store.folder());
        QFile f(BoxStore::boxFilePath(store.folder(), box));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    BoxStore store;
};

TEST(BoxCrc, MatchesTheIeeeCheckValue)
{
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926U);
}

TEST_F(BoxStoreTest, FrameOfAnIntegerIsLaidOutByteForByte)
{
    store.openBox(QStringLiteral("b")).put(QStringLiteral("k"), BoxValue(3));
    const QByteArray bytes = fileBytes(QStringLiteral("b"));
    // length 4, kind 1, key length 1, "k", tag 1 + double 3.0, crc 4
    ASSERT_EQ(bytes.size(), 4 + 1 + 1 + 1 + 9 + 4);
    // The length covers the whole frame, itself and the checksum included: 20 bytes, or 0x14,
    // lowest byte first.
    EXPECT_EQ(bytes.left(4), QByteArray("\x14\x00\x00\x00", 4));
    EXPECT_EQ(bytes.mid(4, 3), QByteArray("\x01\x01k", 3));
    // An integer is stored as a double: 3.0 is 0x4008000000000000, written from its lowest byte
    // up.
    EXPECT_EQ(bytes.mid(7, 9), QByteArray("\x01\x00\x00\x00\x00\x00\x00\x08\x40", 9));
    // The checksum covers the 16 bytes before it and is stored lowest byte first, so its top byte
    // is the last of the file.
    const auto crc = crc32(bytes.constData(), 16);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[16]), crc & 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[19]), crc >> 24);
}

TEST_F(BoxStoreTest, ValuesReadBackAfterReopening)
{
    const BoxMap map{{BoxValue(2), BoxValue(BoxList{BoxValue(QStringLiteral("ü")), BoxValue()})}};
    {
        Box& box = store.openBox(QStringLiteral("b"));
        box.put(QStringLiteral("map"), map);
        box.put(QStringLiteral("ints"), std::vector<std::int64_t>{1, -2});
        box.put(QStringLiteral("real"), 0.5);
        box.put(QStringLiteral("flag"), true);
        box.put(QStringLiteral("rec"), BoxRecord::own(5, std::make_shared<const Pair>(Pair{7, 9})));
        box.put(QStringLiteral("real"), 1.5);  // a later frame replaces the first
    }
    store.reset();
    store.init(QDir(home.path()).filePath(QStringLiteral("store")));
    // The adapter is gone after the reset, so it is registered again before the opening has to
    // decode the record.
    store.registerAdapter(std::make_unique<PairAdapter>());
    Box& box = store.openBox(QStringLiteral("b"));
    // Six puts but five keys, because "real" was written twice.
    EXPECT_EQ(box.size(), 5);
    const BoxMap m = box.get(QStringLiteral("map"), BoxValue()).get<BoxMap>();
    ASSERT_EQ(m.size(), 1U);
    EXPECT_EQ(m[0].first.toInt(), 2);
    EXPECT_EQ(m[0].second.get<BoxList>()[0].get<QString>(), QStringLiteral("ü"));
    EXPECT_TRUE(m[0].second.get<BoxList>()[1].isNull());
    EXPECT_EQ(box.get(QStringLiteral("ints"), BoxValue()).get<std::vector<std::int64_t>>(),
              (std::vector<std::int64_t>{1, -2}));
    EXPECT_EQ(box.get(QStringLiteral("real"), BoxValue()).toDouble(), 1.5);
    EXPECT_TRUE(box.get(QStringLiteral("flag"), BoxValue()).get<bool>());
    // Kept under a name so that rec cannot be left referring into a temporary.
    const BoxValue recValue = box.get(QStringLiteral("rec"), BoxValue());
    const auto& rec = recValue.get<BoxRecord>();
    EXPECT_EQ(rec.typeId, 5);
    EXPECT_EQ(rec.as<Pair>().b, 9);
    EXPECT_EQ(box.get(QStringLiteral("missing"), BoxValue(0)).toInt(), 0);
}

TEST_F(BoxStoreTest, DamagedTailIsCutBackToTheLastGoodFrame)
{
    const QByteArray good = Box::encodeFrame(store, QStringLiteral("a"), BoxValue(1));
    const QByteArray second = Box::encodeFrame(store, QStringLiteral("b"), BoxValue(2));
    QByteArray badCrc = Box::encodeFrame(store, QStringLiteral("c"), BoxValue(3));
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc[badCrc.size() - 1] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray tail;
    } cases[] = {
        {"cut short", second.left(second.size() - 3)},
        {"bad checksum", badCrc},
        {"stray bytes", QByteArray("\x01\x02", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        store.init(QDir(home.path()).filePath(QStringLiteral("store")));
        // Each tail follows one good frame of 20 bytes, and the file must shrink back to exactly
        // those.
        writeBytes(QStringLiteral("t"), good + c.tail);
        Box& box = store.openBox(QStringLiteral("t"));
        EXPECT_EQ(box.size(), 1);
        EXPECT_EQ(box.get(QStringLiteral("a"), BoxValue()).toInt(), 1);
        EXPECT_EQ(fileBytes(QStringLiteral("t")), good);
        box.put(QStringLiteral("z"), BoxValue(5));
        // The new frame must start right where the good one ends. Both are 20 bytes, so the file
        // has to come to 40.
        EXPECT_EQ(fileBytes(QStringLiteral("t")).size(),
                  good.size() + Box::encodeFrame(store, QStringLiteral("z"), BoxValue(5)).size());
    }
}

TEST_F(BoxStoreTest, UndecodableValueOpensEmptyAndKeepsTheFileAside)
{
    QByteArray frame = Box::encodeFrame(store, QStringLiteral("a"), BoxValue(1));
    // Tag 12 is not one this store decodes; fix the checksum so only the decoding fails.
    frame[7] = 12;
    const auto crc = crc32(frame.constData(), frame.size() - 4);
    for (int i = 0; i < 4; ++i) {
        frame[frame.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    }
    writeBytes(QStringLiteral("u"), frame);
    Box& box = store.openBox(QStringLiteral("u"));
    EXPECT_EQ(box.size(), 0);
    QFile aside(BoxStore::boxFilePath(store.folder(), QStringLiteral("u")) + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), frame);
    // Setting the old file aside must leave a box that can still be written to.
    box.put(QStringLiteral("a"), BoxValue(2));
    EXPECT_EQ(box.get(QStringLiteral("a"), BoxValue()).toInt(), 2);
}

TEST_F(BoxStoreTest, ReadingPastTheEndOfARecordBodyFails)
{
    // The size is given because the bytes contain a zero, at which a plain string would end.
    const QByteArray body("\x02\x00\x01", 3);  // two fields announced, one index byte, no value
    BoxReader reader(store, body);
    // Caught by hand because the message is checked as well as the type.
    try {
        reader.readFields();
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Not enough bytes available.");
    }
}

TEST_F(BoxStoreTest, FoldersAndFilesItMakesArePrivateWhateverTheUmask)
{
    // With this umask default modes would come out as 0755 and 0644, so private modes can only be
    // the store's own doing. The umask belongs to the whole process and is put back before
    // anything is checked.
    const mode_t saved = ::umask(022);
    store.reset();
    // Two levels missing: both are made private.
    store.init(QDir(home.path()).filePath(QStringLiteral("outer/store")));
    store.openBox(QStringLiteral("p")).put(QStringLiteral("k"), BoxValue(1));
    ::umask(saved);
    // A path that cannot be examined gives -1, which matches no expected mode.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(QDir(home.path()).filePath(QStringLiteral("outer"))), 0700);
    EXPECT_EQ(mode(store.folder()), 0700);
    EXPECT_EQ(mode(BoxStore::boxFilePath(store.folder(), QStringLiteral("p"))), 0600);
}

TEST_F(BoxStoreTest, RejectsWhatCannotBeStored)
{
    Box& box = store.openBox(QStringLiteral("b"));
    // The key length is a single byte, so 255 is the longest that fits.
    EXPECT_THROW(box.put(QString(256, QLatin1Char('k')), BoxValue(1)), std::invalid_argument);
    // No adapter is registered for type 99. The check after it makes sure that the failed put left
    // no entry behind.
    EXPECT_THROW(box.put(QStringLiteral("k"), BoxRecord{99, std::make_shared<int>(1)}), BoxFormatError);
    EXPECT_FALSE(box.contains(QStringLiteral("k")));
    // SetUp has already registered an adapter with this type id.
    EXPECT_THROW(store.registerAdapter(std::make_unique<PairAdapter>()), std::invalid_argument);
}

}  // namespace
}  // namespace sondrix::core
