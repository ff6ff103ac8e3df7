/*
 * Checks the SQLite-backed object store through its typed boxes: what is put must come back equal,
 * also after the file is closed and opened again. A test opens a store in the test home, wraps it
 * in a Box and works on records. Tests of old or damaged files first let the store create a good
 * file, close it, change it with plain SQL or file writes and open it again. Stores are therefore
 * kept in inner scopes or reset where the file is touched from outside.
 */
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/object_store.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::TempHomeTest;

namespace {

// Runs SQL on the file over a connection of its own, past the checks of ObjectStore. sqlite3_open
// creates a missing file, which the foreign database case relies on.
void rawExec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied before sqlite3_free releases the text; it is null when no error occurred.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    // Checked only after closing, so that a failing statement does not leave the connection open.
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

class ObjectStoreTest : public TempHomeTest {
protected:
    QString folder() const { return home.path(); }
    QString file() const { return QDir(folder()).filePath(ObjectStore::fileName()); }
    std::unique_ptr<ObjectStore> open() { return ObjectStore::open(folder(), getObjectStoreModel()); }
};

TEST_F(ObjectStoreTest, UserPrefsRoundTripKeepsSetAndAbsentFields)
{
    UserPrefs full;
    full.userKey = QStringLiteral("srv::alice");
    full.scopeUuid = QStringLiteral("scope-1");
    full.attributesJson = QStringLiteral(R"({"a":["1"]})");
    full.showLivePlot = false;
    full.isAttributesShownInDatasetTile = false;
    full.isDescriptionShownInDatasetTile = true;
    full.firstFileRegex = QStringLiteral("^x");
    full.firstFileGlobPattern = QStringLiteral("*.nc");
    full.maxTabWidth = 250;
    full.dsListPanelWidth = 300.5;
    // Zero is a set value here and must come back as such.
    full.jsonPanelWidth = 0.0;
    full.trackLastFileViewed = false;
    full.galleryImageFitContain = true;
    full.priorityAttributesJson = QStringLiteral(R"(["b"])");

    UserPrefs defaults;
    defaults.userKey = QStringLiteral("srv::bob");

    // Each record is a copy because put writes the new id into it; box.get then looks the record
    // up by that id, and the comparison includes it.
    for (UserPrefs record : {full, defaults}) {
        SCOPED_TRACE(record.userKey.toStdString());
        {
            auto store = open();
            Box<UserPrefs> box(store.get());
            EXPECT_GT(box.put(record), 0);
        }
        // Read back through a new opening of the file.
        auto store = open();
        Box<UserPrefs> box(store.get());
        const auto back = box.get(record.id);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, record);
    }
}

TEST_F(ObjectStoreTest, PutWithIdReplacesThatRecordOnly)
{
    auto store = open();
    Box<UserPrefs> box(store.get());
    UserPrefs a;
    a.userKey = QStringLiteral("a");
    UserPrefs b;
    b.userKey = QStringLiteral("b");
    box.put(a);
    box.put(b);
    // The first put gave this record its id, so the next one updates the row instead of adding a
    // third.
    a.showLivePlot = false;
    box.put(a);
    const auto all = box.getAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].showLivePlot);
    EXPECT_TRUE(all[1].showLivePlot);
}

TEST_F(ObjectStoreTest, DuplicateUserKeyIsAnErrorAndDeletesNothing)
{
    auto store = open();
    Box<UserPrefs> box(store.get());
    UserPrefs a;
    a.userKey = QStringLiteral("same");
    box.put(a);
    UserPrefs b;
    b.userKey = QStringLiteral("other");
    box.put(b);
    // Gives the second record the key of the first. A put built on SQLite's REPLACE would delete
    // the first row to make room, so both rows are checked after the error.
    b.userKey = QStringLiteral("same");
    EXPECT_THROW(box.put(b), ObjectStoreError);
    const auto all = box.getAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].userKey, QStringLiteral("same"));
    EXPECT_EQ(all[1].userKey, QStringLiteral("other"));
}

TEST_F(ObjectStoreTest, QueryValuesAreBoundNotSpliced)
{
    auto store = open();
    Box<LastViewed> box(store.get());
    LastViewed r{0, QStringLiteral("d"), QStringLiteral("f"), QDateTime::currentDateTime(), QStringLiteral("k")};
    box.put(r);
    // Pasted into the SQL text, the quote would end the literal and the OR would match every row.
    // As a bound value it is just a key that no record has.
    EXPECT_TRUE(box.query({{QStringLiteral("userKey"), QStringLiteral("' OR '1'='1")}}).empty());
    EXPECT_EQ(box.remove({{QStringLiteral("userKey"), QStringLiteral("x' OR 1=1 --")}}), 0);
    EXPECT_EQ(box.getAll().size(), 1u);
}

TEST_F(ObjectStoreTest, LastViewedTimestampKeepsMillisecondsAndReadsAsLocalTime)
{
    // The last three digits, 123, would be lost if only whole seconds were stored. The check below
    // compares milliseconds since the epoch, which do not depend on the time zone.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    {
        auto store = open();
        Box<LastViewed> box(store.get());
        LastViewed r{0, QStringLiteral("d"), QStringLiteral("f"), t, QStringLiteral("k")};
        box.put(r);
    }
    auto store = open();
    Box<LastViewed> box(store.get());
    const auto back = box.findFirst({{QStringLiteral("datasetUuid"), QStringLiteral("d")}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timestamp.toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
    EXPECT_EQ(back->timestamp.timeSpec(), Qt::LocalTime);
}

// A store written before priorityAttributesJson existed: the column is added, the old record reads "".
TEST_F(ObjectStoreTest, PropertyAddedToTheModelLaterReadsAsNeutralValue)
{
    {
        auto store = open();
        Box<UserPrefs> box(store.get());
        UserPrefs r;
        r.userKey = QStringLiteral("old");
        box.put(r);
    }
    // Drops the columns and their entries in model_elements together, so that the file looks as if
    // its model never had these properties.
    rawExec(file(),
            QStringLiteral("ALTER TABLE UserPrefs DROP COLUMN priorityAttributesJson;"
                           "ALTER TABLE UserPrefs DROP COLUMN showLivePlot;"
                           "DELETE FROM model_elements WHERE name IN ('priorityAttributesJson', 'showLivePlot');"));
    auto store = open();
    Box<UserPrefs> box(store.get());
    const auto back = box.findFirst({{QStringLiteral("userKey"), QStringLiteral("old")}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->priorityAttributesJson, QString());
    // The neutral value is not the default of a new record, where showLivePlot is true.
    // attributesJson was stored all along and keeps its "{}".
    EXPECT_FALSE(back->showLivePlot);
    EXPECT_EQ(back->attributesJson, QStringLiteral("{}"));
}

TEST_F(ObjectStoreTest, UnusableFilesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> spoil;
    };
    // Each case spoils one thing in a store that was good until then, so the refusal can be traced
    // to it.
    const Case cases[] = {
        {"newer schema version", [](const QString& f) { rawExec(f, QStringLiteral("PRAGMA user_version = 2")); }},
        {"element of a newer model",
         [](const QString& f) {
             rawExec(f, QStringLiteral("INSERT INTO model_elements VALUES ('property', 'UserPrefs', 'future', 16, 7)"));
         }},
        {"changed identifier",
         [](const QString& f) {
             rawExec(f, QStringLiteral(
                            "UPDATE model_elements SET uid = 1 WHERE name = 'datasetUuid' AND kind = 'property'"));
         }},
        {"not a database",
         [](const QString& f) {
             QFile out(f);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
             out.write(QByteArray(4096, 'x'));
         }},
        {"foreign database",
         [](const QString& f) {
             // With the old file gone, rawExec creates a valid SQLite database that holds no table
             // of the store.
             QFile::remove(f);
             rawExec(f, QStringLiteral("CREATE TABLE other (x)"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        // Creates a complete store and closes it at once, before the file is changed.
        open().reset();
        c.spoil(file());
        EXPECT_THROW(open(), ObjectStoreError);
    }
}

TEST_F(ObjectStoreTest, MissingFolderIsAnError)
{
    // The store creates its file but not the folder around it.
    EXPECT_THROW(ObjectStore::open(folder() + QStringLiteral("/missing"), getObjectStoreModel()), ObjectStoreError);
}

}  // namespace
