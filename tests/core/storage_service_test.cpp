/*
 * Runs StorageService on a real SQLite file in a temporary home and checks preferences, viewing
 * history and recovery of the store. The usual path is initialize(), then loadUserPrefs(), which
 * selects the current user; that user's key then decides which history is read and written. The
 * stored helpers open the file a second time, so they show what has been saved and not what the
 * service holds in memory. The later tests damage, move or link the store folder and check what
 * resetStore() rebuilds and what it refuses to touch.
 */
#include <chrono>
#include <functional>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/storage_service.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::FakeClock;
using sondrix::testing::runTask;

namespace {

class StorageServiceTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override { freshStorage(); }

    // Every service forgotten, and the next storage service made over the test's clock.
    void freshStorage()
    {
        // Must come before resetForTests(), so that no earlier service is left when the clock for
        // the next one is set.
        sondrix::testing::restartServices();
        StorageService::resetForTests(&clock);
    }

    StorageService& opened()
    {
        // Repeated calls are harmless, as a service that is already open ignores a further
        // initialize().
        auto& s = StorageService::instance();
        runTask(s.initialize(getNoSqlDir()));
        return s;
    }
    // What a later run would find in the file.
    std::vector<UserPrefs> storedPrefs()
    {
        // The folder is asked of the service, so it must have been initialised in the test before
        // this is called.
        auto store = ObjectStore::open(StorageService::instance().storeDirectory(), getObjectStoreModel());
        return Box<UserPrefs>(store.get()).getAll();
    }
    std::vector<LastViewed> storedLastViewed()
    {
        auto store = ObjectStore::open(StorageService::instance().storeDirectory(), getObjectStoreModel());
        return Box<LastViewed>(store.get()).getAll();
    }

    FakeClock clock;
};

TEST_F(StorageServiceTest, StoreLiesInItsOwnFolderBelowNosql)
{
    auto& s = opened();
    EXPECT_TRUE(s.isInitialized());
    EXPECT_EQ(s.storeDirectory(), getNoSqlDir() + QLatin1Char('/') + StorageService::storeSubfolder());
    EXPECT_TRUE(QFileInfo::exists(QDir(s.storeDirectory()).filePath(ObjectStore::fileName())));
    // Opening the store selects no user; that takes loadUserPrefs().
    EXPECT_FALSE(s.currentPrefs());
}

TEST_F(StorageServiceTest, FirstLoadCreatesOneDefaultRecordAndLaterLoadsReuseIt)
{
    auto& s = opened();
    s.loadUserPrefs(QStringLiteral("srv::alice"));
    ASSERT_TRUE(s.currentPrefs());
    UserPrefs expected;
    // The store assigns the id, so it is copied from the result and checked separately for being
    // positive. All other fields are compared with a default record.
    expected.id = s.currentPrefs()->id;
    expected.userKey = QStringLiteral("srv::alice");
    EXPECT_GT(expected.id, 0);
    EXPECT_EQ(*s.currentPrefs(), expected);

    s.currentPrefs()->showLivePlot = false;
    s.saveUserPrefs();
    // Switching to another user and back makes the service load alice's record again, so the flag
    // below comes from the store.
    s.loadUserPrefs(QStringLiteral("srv::bob"));
    s.loadUserPrefs(QStringLiteral("srv::alice"));
    EXPECT_EQ(s.currentPrefs()->id, expected.id);
    EXPECT_FALSE(s.currentPrefs()->showLivePlot);
    // One record for alice and one for bob: loading alice a second time added none.
    EXPECT_EQ(storedPrefs().size(), 2u);
}

TEST_F(StorageServiceTest, PreferencesSurviveARestart)
{
    {
        // The block ends the life of this reference before the services are restarted; afterwards
        // the service has to be fetched again.
        auto& s = opened();
        s.loadUserPrefs(QStringLiteral("k"));
        s.currentPrefs()->maxTabWidth = 420;
        s.saveUserPrefs();
    }
    sondrix::testing::restartServices();
    auto& s = opened();
    s.loadUserPrefs(QStringLiteral("k"));
    EXPECT_EQ(s.currentPrefs()->maxTabWidth, 420);
}

TEST_F(StorageServiceTest, ClearCurrentUserPrefsForgetsWithoutDeleting)
{
    auto& s = opened();
    s.loadUserPrefs(QStringLiteral("k"));
    s.clearCurrentUserPrefs();
    // Both the record and the user key are gone from the service, while the record stays in the
    // file, as the count below shows.
    EXPECT_FALSE(s.currentPrefs());
    EXPECT_FALSE(s.currentUserKey());
    s.saveUserPrefs();  // nothing current: no effect, no error
    EXPECT_EQ(storedPrefs().size(), 1u);
}

TEST_F(StorageServiceTest, ResetUserPrefsKeepsIdKeyAndHistory)
{
    auto& s = opened();
    s.loadUserPrefs(QStringLiteral("k"));
    const qint64 id = s.currentPrefs()->id;
    s.currentPrefs()->scopeUuid = QStringLiteral("scope");
    s.currentPrefs()->priorityAttributesJson = QStringLiteral(R"(["a"])");
    s.saveUserPrefs();
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("file")));

    s.resetUserPrefs();
    // Only id and user key are carried over, so the scope and the priority attributes are expected
    // to be back at their defaults.
    UserPrefs expected;
    expected.id = id;
    expected.userKey = QStringLiteral("k");
    EXPECT_EQ(*s.currentPrefs(), expected);
    ASSERT_EQ(storedPrefs().size(), 1u);
    // The reset has been saved already, without a call to saveUserPrefs().
    EXPECT_EQ(storedPrefs().front(), expected);
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), QStringLiteral("file"));
}

TEST_F(StorageServiceTest, SaveLastViewedKeepsOneRecordPerUserAndDataset)
{
    auto& s = opened();
    s.loadUserPrefs(QStringLiteral("k"));
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("f1")));
    const QDateTime first = storedLastViewed().front().timestamp;
    // The clock moves by exactly five seconds, which is the 5000 ms difference expected between
    // the two timestamps.
    clock.advance(std::chrono::seconds(5));
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("f2")));

    const auto all = storedLastViewed();
    // The second save for the same user and dataset replaced the file in the existing record.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().fileUuid, QStringLiteral("f2"));
    EXPECT_EQ(all.front().userKey, QStringLiteral("k"));
    EXPECT_EQ(first.msecsTo(all.front().timestamp), 5000);
    // Timestamps are stored in whole milliseconds, hence the division of the clock's microseconds
    // by 1000.
    EXPECT_EQ(all.front().timestamp.toMSecsSinceEpoch(), toEpochMicros(clock.now()) / 1000);
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), QStringLiteral("f2"));
}

TEST_F(StorageServiceTest, LastViewedIsPerUserKeyAndClearedPerUserKey)
{
    auto& s = opened();
    // Without a user, the shared anonymous history (empty key) is used.
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("anon")));
    s.loadUserPrefs(QStringLiteral("alice"));
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("fa")));
    runTask(s.saveLastViewed(QStringLiteral("ds2"), QStringLiteral("fa2")));
    s.loadUserPrefs(QStringLiteral("bob"));
    // The dataset has entries for alice and for the anonymous history, but neither is used as a
    // fallback for bob.
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), std::nullopt);
    runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("fb")));

    s.loadUserPrefs(QStringLiteral("alice"));
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), QStringLiteral("fa"));
    runTask(s.clearLastViewed());
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), std::nullopt);
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds2")), std::nullopt);

    s.loadUserPrefs(QStringLiteral("bob"));
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), QStringLiteral("fb"));
    s.clearCurrentUserPrefs();
    // Without a current user the lookup returns to the anonymous history, which alice's clearing
    // left alone.
    EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), QStringLiteral("anon"));
    // Four records were saved: one anonymous, two for alice and one for bob. Clearing removed
    // alice's two.
    EXPECT_EQ(storedLastViewed().size(), 2u);
}

TEST_F(StorageServiceTest, InitializeIsDoneOnce)
{
    auto& s = opened();
    // The different folder is ignored without an error, and the store stays where it was first
    // opened.
    runTask(s.initialize(home.path()));
    EXPECT_EQ(s.storeDirectory(), getNoSqlDir() + QLatin1Char('/') + StorageService::storeSubfolder());
}

TEST_F(StorageServiceTest, UnreadableStoreFailsWithStorageInitExceptionAndResetRecovers)
{
    struct Case {
        const char* name;
        // Receives the path of the closed store file and makes it unfit for opening.
        std::function<void(const QString&)> spoil;
    };
    const Case cases[] = {
        {"damaged file",
         [](const QString& file) {
             QFile f(file);
             // Inside a lambda a failed ASSERT leaves only the lambda, so the loop would carry on
             // with an unspoiled file and fail further down.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(2048, '\x07'));
         }},
        {"written by a newer version",
         [](const QString& file) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
             // The file stays a valid SQLite database; only the version number kept in its header
             // is raised.
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStorage();
        {
            auto& s = opened();
            s.loadUserPrefs(QStringLiteral("k"));
            runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("f")));
        }
        // The service has to let go of the file before it is spoiled.
        sondrix::testing::restartServices();
        const QString dir = getNoSqlDir() + QLatin1Char('/') + StorageService::storeSubfolder();
        c.spoil(QDir(dir).filePath(ObjectStore::fileName()));

        auto& s = StorageService::instance();
        // Written as try and catch instead of EXPECT_THROW because the folder and the text of the
        // exception are checked too.
        try {
            runTask(s.initialize(getNoSqlDir()));
            ADD_FAILURE() << "the store opened";
        } catch (const StorageInitException& e) {
            EXPECT_EQ(e.folder(), dir);
            EXPECT_TRUE(
                e.toString().startsWith(QStringLiteral("StorageInitException: failed to open SQLite store at \"") +
                                        dir + QStringLiteral("\": ")))
                << e.what();
            EXPECT_FALSE(e.error().isEmpty());
        }
        EXPECT_FALSE(s.isInitialized());

        // resetStore() takes no folder, so the failed initialize() must have remembered it. The
        // store is replaced by an empty one and opened in the same step.
        runTask(s.resetStore());
        EXPECT_TRUE(s.isInitialized());
        s.loadUserPrefs(QStringLiteral("k"));
        EXPECT_EQ(s.getLastViewed(QStringLiteral("ds")), std::nullopt);
        // Just the record created by the load above; what was there before the damage is gone.
        EXPECT_EQ(storedPrefs().size(), 1u);
    }
}

TEST_F(StorageServiceTest, ResetStoreRecreatesAMissingFolder)
{
    auto& s = opened();
    // Takes the folder away while the service still has its store open.
    ASSERT_TRUE(QDir(s.storeDirectory()).removeRecursively());
    runTask(s.resetStore());
    EXPECT_TRUE(QFileInfo::exists(QDir(s.storeDirectory()).filePath(ObjectStore::fileName())));
}

TEST_F(StorageServiceTest, ResetStoreRefusesFoldersOutsideNosql)
{
    // A file that must survive every refused reset.
    const QString keep = home.path() + QStringLiteral("/keep.txt");
    {
        QFile f(keep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* name;
        QString folder;  // passed to initialize(); empty: never initialised
    };
    // The second folder puts the store beside nosql, and the third resolves to the home folder
    // itself. A check on the text of the path would not be enough, because of the ".." parts.
    const Case cases[] = {
        {"never initialised", QString()},
        {"sibling of nosql", QStringLiteral("..")},  // <nosql>/../<subfolder>
        {"home", home.path() + QStringLiteral("/x/..")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStorage();
        auto& s = StorageService::instance();
        // A null folder marks the case in which initialize() is never called, so resetStore() has
        // no folder to work on.
        if (!c.folder.isNull()) {
            const QString folder = c.folder == QLatin1String("..") ? getNoSqlDir() + QStringLiteral("/..") : c.folder;
            QDir().mkpath(folder);
            try {
                // Whether the store opens here does not matter; the reset has to be refused either
                // way.
                runTask(s.initialize(folder));
            } catch (const StorageInitException&) {
            }
        }
        EXPECT_THROW(runTask(s.resetStore()), std::runtime_error);
        EXPECT_TRUE(QFileInfo::exists(keep));
        EXPECT_TRUE(QFileInfo(getNoSqlDir()).isDir());
    }
}

TEST_F(StorageServiceTest, ResetStoreDoesNotFollowALinkOutOfNosql)
{
    const QString outside = home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile f(outside + QStringLiteral("/precious"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = getNoSqlDir() + QLatin1Char('/') + StorageService::storeSubfolder();
    // The link sits exactly where the store folder is expected, so its path looks as if it were
    // inside nosql while its target lies outside.
    ASSERT_TRUE(QFile::link(outside, link));
    auto& s = StorageService::instance();
    try {
        runTask(s.initialize(getNoSqlDir()));
    } catch (const StorageInitException&) {
    }
    EXPECT_THROW(runTask(s.resetStore()), std::runtime_error);
    // Deleting through the link would have removed this file.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious")));
}

TEST_F(StorageServiceTest, OperationsBeforeOpeningAreErrorsNotCrashes)
{
    auto& s = StorageService::instance();
    // Loading and reading throw directly, while the error from saveLastViewed() below comes out of
    // its task through runTask().
    EXPECT_THROW(s.loadUserPrefs(QStringLiteral("k")), std::logic_error);
    EXPECT_THROW(s.getLastViewed(QStringLiteral("ds")), std::logic_error);
    EXPECT_THROW(runTask(s.saveLastViewed(QStringLiteral("ds"), QStringLiteral("f"))), std::logic_error);
}

}  // namespace
