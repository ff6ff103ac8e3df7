// Damaged, hostile and oversized box files: what survives an opening, what is kept aside, and that a
// rewrite of the file cannot be caught half done.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include "core/box_store.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::core {
namespace {

// Each test writes raw bytes to a box file, opens it through the store, and compares the resulting
// files byte for byte. The store is a member so that a test can close and reopen it, which stands
// in for a new program start.
class BoxRecoveryTest : public testing::TempHomeTest {
protected:
    void SetUp() override { reopenStore(); }
    // Resetting first makes the next openBox read the file again instead of answering from memory.
    // The folder stays the same, so what an earlier opening left on disk is what the next one
    // finds. Tests fetch their Box again after calling this.
    void reopenStore()
    {
        store.reset();
        store.init(QDir(home.path()).filePath(QStringLiteral("store")));
    }
    QString path(const QString& box = QStringLiteral("b")) const { return BoxStore::boxFilePath(store.folder(), box); }
    // A file that cannot be opened reads as empty, so comparing with an empty array does not tell
    // a missing file from an empty one.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Goes round the store, so it has to run before openBox for the bytes to be seen. The folder
    // is made here because the tests remove it between cases. A failed ASSERT_TRUE leaves only
    // this helper, not the calling test.
    void write(const QByteArray& bytes, const QString& box = QStringLiteral("b"))
    {
        QDir().mkpath(store.folder());
        QFile f(path(box));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray frame(const char* key, const BoxValue& value)
    {
        return Box::encodeFrame(store, QString::fromLatin1(key), value);
    }
    // A frame whose checksum holds around whatever the value bytes are.
    static QByteArray rawFrame(const QByteArray& key, const QByteArray& valueBytes)
    {
        // The first four bytes hold the place of the length, which is known only once the value is
        // in. It counts itself and the checksum: key "k" with a one-byte value gives 4 + 1 + 1 + 1
        // + 1 = 8 bytes, plus 4, so 12 is stored, lowest byte first.
        QByteArray f(4, '\0');
        f.append('\x01');
        // The key length has a single byte, so a key of more than 255 bytes would be announced
        // wrongly.
        f.append(static_cast<char>(key.size()));
        f.append(key);
        f.append(valueBytes);
        const auto length = static_cast<std::uint32_t>(f.size() + 4);
        for (int i = 0; i < 4; ++i) {
            f[i] = static_cast<char>(length >> (8 * i));
        }
        // Taken after the length is filled in, because the checksum covers the length bytes too.
        const std::uint32_t crc = crc32(f.constData(), f.size());
        for (int i = 0; i < 4; ++i) {
            f.append(static_cast<char>(crc >> (8 * i)));
        }
        return f;
    }
    // A list of one list of one list ... `depth` deep, around a null.
    static QByteArray nestedLists(int depth)
    {
        // Each level is five bytes, a list tag and a four-byte count of 1, so depth 2 gives 11
        // bytes with the closing null. The loop writes them flat, which lets a test ask for
        // millions of levels without recursing itself.
        QByteArray bytes;
        bytes.reserve(qsizetype(depth) * 5 + 1);
        for (int i = 0; i < depth; ++i) {
            bytes.append("\x0a\x01\x00\x00\x00", 5);
        }
        bytes.append('\0');
        return bytes;
    }
    QStringList filesBeside() const { return QDir(store.folder()).entryList(QDir::Files, QDir::Name); }
    BoxStore store;
};

TEST_F(BoxRecoveryTest, DamageInsideTheFileKeepsEveryGoodFrameAndACopy)
{
    const QByteArray a1 = frame("a", BoxValue(1));
    const QByteArray b2 = frame("b", BoxValue(2));
    const QByteArray a3 = frame("a", BoxValue(3));
    const QByteArray c4 = frame("c", BoxValue(4));
    QByteArray badCrc = frame("x", BoxValue(9));
    // Only a checksum byte changes, so the length still leads to the start of the next good frame.
    badCrc[badCrc.size() - 2] = static_cast<char>(badCrc[badCrc.size() - 2] ^ 0x11);
    QByteArray badLength = frame("x", BoxValue(9));
    // The length becomes 0x0030007F, or 3145855, for a frame that is really 20 bytes long.
    badLength[0] = '\x7f';
    badLength[2] = '\x30';  // claims more bytes than the file has
    QByteArray tooShort = frame("x", BoxValue(9));
    // The length drops from 20 to 17. The four bytes then taken for the checksum are the last
    // three of the value and the first of the real checksum.
    tooShort[0] = static_cast<char>(tooShort[0] - 3);
    struct Case {
        const char* name;
        QByteArray damage;
    } cases[] = {
        {"bad checksum", badCrc},
        {"length past the end", badLength},
        {"length too short", tooShort},
        {"stray bytes", QByteArray("garbage between frames")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one box name, so files set aside by the previous case would otherwise
        // show up in the file list below.
        QDir(store.folder()).removeRecursively();
        reopenStore();
        // The counter-like key "a" must not step back to the value before the damage.
        const QByteArray original = a1 + b2 + c.damage + a3 + c4;
        write(original);
        Box& box = store.openBox(QStringLiteral("b"));
        EXPECT_EQ(box.size(), 3);
        EXPECT_EQ(box.get(QStringLiteral("a"), BoxValue()).toInt(), 3);
        EXPECT_EQ(box.get(QStringLiteral("b"), BoxValue()).toInt(), 2);
        EXPECT_EQ(box.get(QStringLiteral("c"), BoxValue()).toInt(), 4);
        EXPECT_EQ(read(path() + QStringLiteral(".damaged")), original);
        // The rewritten file holds one frame for each key, in the order of the surviving frames.
        // The frame a1 is gone because a3 replaced it, not because it was damaged.
        EXPECT_EQ(read(path()), b2 + a3 + c4);
        // The new frame must land after the rewritten content. The second opening then finds four
        // keys and no damage, so no second copy appears.
        box.put(QStringLiteral("d"), BoxValue(5));
        reopenStore();
        EXPECT_EQ(store.openBox(QStringLiteral("b")).size(), 4);
        EXPECT_EQ(filesBeside(), (QStringList{QStringLiteral("b.box"), QStringLiteral("b.box.damaged")}));
    }
}

TEST_F(BoxRecoveryTest, GarbageFileIsKeptAsideAndTheBoxOpensEmpty)
{
    const QByteArray garbage = QByteArray("This is not a box file, but the user's notes. ").repeated(40);
    write(garbage);
    Box& box = store.openBox(QStringLiteral("b"));
    EXPECT_EQ(box.size(), 0);
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), garbage);
    EXPECT_EQ(read(path()), QByteArray());
}

TEST_F(BoxRecoveryTest, OnlyAFrameCutShortAtTheEndIsCutOffWithoutACopy)
{
    const QByteArray good = frame("a", BoxValue(1));
    const QByteArray next = frame("b", BoxValue(QStringLiteral("a longer value to cut")));
    // The cuts fall inside the length field, just after the kind byte, and one byte before the end
    // of the checksum. All three look like a write that was interrupted, so the good frame stays
    // and nothing is set aside.
    for (const qsizetype keep : {qsizetype(2), qsizetype(5), next.size() - 1}) {
        SCOPED_TRACE(keep);
        QDir(store.folder()).removeRecursively();
        reopenStore();
        write(good + next.left(keep));
        EXPECT_EQ(store.openBox(QStringLiteral("b")).size(), 1);
        EXPECT_EQ(read(path()), good);
        EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("b.box")});
    }
}

TEST_F(BoxRecoveryTest, NestingIsCappedAndADeeperFrameIsDamageThatSparesTheFramesAroundIt)
{
    struct Case {
        int depth;
        bool readable;
    } cases[] = {{BoxReader::maxNesting, true}, {BoxReader::maxNesting + 1, false}, {2'000'000, false}};
    // The first two cases sit on either side of the limit. The last one is a frame of about 10 MB
    // that a reader without a limit would have to follow two million levels down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        QDir(store.folder()).removeRecursively();
        reopenStore();
        const QByteArray before = frame("ok", BoxValue(1));
        const QByteArray after = frame("after", BoxValue(2));
        // The deep frame has a correct length and checksum, so nothing but its nesting can make
        // the box refuse it.
        const QByteArray bytes = before + rawFrame("deep", nestedLists(c.depth)) + after;
        write(bytes);
        Box& box = store.openBox(QStringLiteral("b"));
        EXPECT_EQ(box.size(), c.readable ? 3 : 2);
        EXPECT_EQ(box.get(QStringLiteral("ok"), BoxValue()).toInt(), 1);
        EXPECT_EQ(box.get(QStringLiteral("after"), BoxValue()).toInt(), 2);
        // Too much nesting counts as damage to one frame. It does not take the path of an unknown
        // value tag, which sets the whole file aside as unreadable.
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".unreadable")));
        EXPECT_EQ(QFileInfo::exists(path() + QStringLiteral(".damaged")), !c.readable);
        if (!c.readable) {
            EXPECT_EQ(read(path() + QStringLiteral(".damaged")), bytes);
            EXPECT_EQ(read(path()), before + after);
        }
    }
}

// Damaged bytes claim frame lengths at many offsets; finding the good frames again must cost work in
// proportion to the file, not to the sum of the lengths claimed (which made random bytes and crafted files
// take minutes).
TEST_F(BoxRecoveryTest, TheSearchForGoodFramesIsLinearInTheFileSize)
{
    const qsizetype size = 512 * 1024;
    QByteArray random(size, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 generator(11);
    for (char& b : random) {
        b = static_cast<char>(generator());
    }
    // Every even offset holds a header that checks out and claims 65537 bytes; every odd one 16.7 MB.
    QByteArray alternating(size, '\0');
    // From an even offset the bytes read 01 00 01 00 01 00, which is length 0x00010001, kind 1 and
    // an empty key. From an odd offset the length is 0x01000100 and the kind is 0.
    for (qsizetype i = 0; i < size; i += 2) {
        alternating[i] = '\x01';
    }
    // Every offset claims 16.8 MB with a text key of one byte.
    const QByteArray ones(size, '\x01');
    const struct {
        const char* name;
        QByteArray damage;
    } cases[] = {{"random bytes", random}, {"alternating headers", alternating}, {"all ones", ones}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(store.folder()).removeRecursively();
        reopenStore();
        const QByteArray first = frame("first", BoxValue(1));
        const QByteArray inner = frame("inner", BoxValue(2));
        const QByteArray last = frame("last", BoxValue(3));
        // The inner frame lies between two damaged stretches, so the search has to succeed once,
        // read on, and then start again.
        const QByteArray bytes = first + c.damage + inner + c.damage + last;
        write(bytes);
        Box& box = store.openBox(QStringLiteral("b"));
        EXPECT_EQ(box.size(), 3);
        EXPECT_EQ(box.get(QStringLiteral("inner"), BoxValue()).toInt(), 2);
        EXPECT_EQ(box.get(QStringLiteral("last"), BoxValue()).toInt(), 3);
        // The limit is on counted bytes, not on time, so it does not depend on the machine.
        // Checking 65537 bytes at each of the 262144 even offsets of one alternating block would
        // come to about 17 billion, against a limit near 2.1 million.
        EXPECT_LE(box.checkedBytes(), 2 * bytes.size());
        EXPECT_EQ(read(path()), first + inner + last);
    }
}

TEST_F(BoxRecoveryTest, EverySetAsideCopyIsKept)
{
    // Both frames have good checksums but a value tag the store cannot decode, so they are set
    // aside as unreadable, not as damaged.
    const QByteArray first = rawFrame("k", QByteArray("\x0c", 1));
    const QByteArray second = rawFrame("other", QByteArray("\x0c\x0c", 2));
    write(first);
    store.openBox(QStringLiteral("b"));
    reopenStore();
    // Puts a different undecodable file in the place of the first. Its copy has to take a numbered
    // name, as the plain one is in use.
    write(second);
    store.openBox(QStringLiteral("b"));
    EXPECT_EQ(read(path() + QStringLiteral(".unreadable")), first);
    EXPECT_EQ(read(path() + QStringLiteral(".unreadable.2")), second);
}

TEST_F(BoxRecoveryTest, BoxOfMostlyReplacedFramesIsRewrittenWithItsLiveOnes)
{
    const QString filler(200, QLatin1Char('x'));
    struct Case {
        const char* name;
        int keys;
        int rounds;
        bool compacted;
    } cases[] = {
        {"mostly replaced", 10, 100, true},
        {"small file", 2, 20, false},
        {"mostly live", 400, 2, false},
    };
    // In the first case 10 of 1000 frames are live, and the file is rewritten. In the second 38 of
    // 40 are replaced, yet the file is too small to bother. In the third half of the 800 frames
    // are live, which is not enough waste.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(store.folder()).removeRecursively();
        reopenStore();
        QByteArray live;
        {
            Box& box = store.openBox(QStringLiteral("b"));
            // Rounds run outside and keys inside, so the last frames of the file are the live ones
            // in key order. The expected bytes are built in that same order.
            for (int r = 0; r < c.rounds; ++r) {
                for (int k = 0; k < c.keys; ++k) {
                    box.put(QStringLiteral("k%1").arg(k), BoxValue(filler + QString::number(r)));
                }
            }
            for (int k = 0; k < c.keys; ++k) {
                live += frame(QStringLiteral("k%1").arg(k).toLatin1().constData(),
                              BoxValue(filler + QString::number(c.rounds - 1)));
            }
        }
        // Measured before the reopening, since it is the opening that may rewrite the file.
        const qint64 before = QFileInfo(path()).size();
        reopenStore();
        Box& box = store.openBox(QStringLiteral("b"));
        ASSERT_EQ(box.size(), c.keys);
        EXPECT_EQ(box.get(QStringLiteral("k0"), BoxValue()).get<QString>(), filler + QString::number(c.rounds - 1));
        if (c.compacted) {
            EXPECT_EQ(read(path()), live);
        } else {
            EXPECT_EQ(QFileInfo(path()).size(), before);
        }
        EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("b.box")});
        // A put that still went to the file as it was before the rewrite would be lost at the next
        // opening.
        box.put(QStringLiteral("k0"), BoxValue(QStringLiteral("after")));
        reopenStore();
        EXPECT_EQ(store.openBox(QStringLiteral("b")).get(QStringLiteral("k0"), BoxValue()).get<QString>(),
                  QStringLiteral("after"));
    }
}

TEST_F(BoxRecoveryTest, UnfinishedRewriteLeftByACrashIsDropped)
{
    const QByteArray good = frame("a", BoxValue(1));
    write(good);
    // Imitates a rewrite that stopped after five bytes. The real box file is still whole, so the
    // leftover has to be ignored and removed.
    QFile half(path() + QStringLiteral(".compacting"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(good.left(5));
    half.close();
    EXPECT_EQ(store.openBox(QStringLiteral("b")).get(QStringLiteral("a"), BoxValue()).toInt(), 1);
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("b.box")});
}

// A child process writes rounds of values and reopens the box (which rewrites it) until it is killed at a
// random moment. Each opening afterwards must find a whole box: no damage, every key, values from at most
// two neighbouring rounds, later keys never ahead of earlier ones.
TEST_F(BoxRecoveryTest, KillDuringRewriteLeavesAWholeBox)
{
    constexpr int keys = 300;
    const QString filler(160, QLatin1Char('y'));
    const auto key = [](int k) { return QStringLiteral("k%1").arg(k, 3, 10, QLatin1Char('0')); };
    {
        Box& box = store.openBox(QStringLiteral("b"));
        for (int k = 0; k < keys; ++k) {
            box.put(key(k), BoxValue(std::int64_t{0}));
        }
    }
    bool ok = false;
    // Without a numeric value in the environment ok stays false and 25 rounds are run.
    const int rounds = qEnvironmentVariableIntValue("SONDRIX_CRASH_ROUNDS", &ok);
    std::mt19937 random(42);
    std::int64_t lastRound = 0;
    for (int round = 0; round < (ok ? rounds : 25); ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must never return into the test runner it was forked from. Its loop has no
            // end, and an exception leaves through _exit, which skips the exit handlers inherited
            // from the parent.
            try {
                // Say the kill left k000 at round 7 and k299 at 6. Starting again at 8 could leave
                // them at 8 and 6, two rounds apart, and the check below would fail. Starting at 7
                // brings all keys level first.
                for (std::int64_t r = lastRound;; ++r) {  // first completes the round a kill cut short
                    reopenStore();
                    Box& box = store.openBox(QStringLiteral("b"));
                    // Three passes over the same keys leave most frames replaced, which gives the
                    // next opening something to rewrite.
                    for (int n = 0; n < 3; ++n) {
                        for (int k = 0; k < keys; ++k) {
                            box.put(key(k), BoxMap{{BoxValue(r), BoxValue(filler)}});
                        }
                    }
                }
            } catch (...) {
                _exit(3);
            }
        }
        QThread::usleep(std::uniform_int_distribution<int>(2'000, 40'000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that ended through _exit(3) was not ended by a signal, so an exception in the
        // writer shows up here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        // The parent's store still dates from before the fork and knows nothing of what the child
        // wrote.
        reopenStore();
        Box& box = store.openBox(QStringLiteral("b"));
        ASSERT_EQ(box.size(), keys);
        EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("b.box")});
        std::int64_t previous = std::numeric_limits<std::int64_t>::max();
        std::int64_t first = 0;
        for (int k = 0; k < keys; ++k) {
            const BoxValue v = box.get(key(k), BoxValue());
            // Until a child has reached a key it still holds the plain 0 from the setup.
            // Afterwards it holds a map whose only key is the round.
            const std::int64_t r = v.is<BoxMap>() ? v.get<BoxMap>().at(0).first.toInt() : v.toInt();
            if (k == 0) {
                first = r;
            }
            EXPECT_LE(r, previous) << key(k).toStdString();
            EXPECT_GE(r, first - 1) << key(k).toStdString();
            previous = r;
        }
        // The first key is written first in each pass, so it carries the newest round on disk.
        lastRound = first;
    }
}

}  // namespace
}  // namespace sondrix::core
