/*
 * Checks the conversions between server records, local rows and the merged views that the browser
 * shows. A server dataset becomes a bundle of unsaved rows, a file becomes a row either directly
 * or by way of a view, and file types are translated between three enums. Local paths are derived
 * from ids and file names that come from outside, so building a path and testing that it stays in
 * the data folder are covered as well. Most of these conversions need no stored rows, which is why
 * the tests can inspect fields that are still absent.
 */
#include <QFile>

#include "browser/browser_fixtures.h"
#include "browser/file_upload.h"
#include "browser/remote_local_mapping.h"

namespace sondrix::browser::testing {
namespace {

class MappingTest : public BrowserTest {
protected:
    QString dataDir() const { return core::getDataDir(); }
};

TEST_F(MappingTest, ServerDatasetBecomesABundleWithItsFilesAndAttributes)
{
    const auto r = record({.uuid = uid(1),
                           .collected = 10,
                           .modified = 20,
                           .files = {{uid(2, 7), 3}},
                           .attributes = {{"sample", "Q7"}},
                           .ranking = 1});
    // Converting inserts nothing, so the row ids and the scope reference stay absent; they are
    // unknown until the rows are stored.
    const auto b = DatasetUtils::remote2LocalDataset(r);
    EXPECT_EQ(b.dataset.uuid.value(), uid(1));
    EXPECT_EQ(b.dataset.ranking.value(), 1);
    EXPECT_TRUE(b.dataset.synchronized.value());
    EXPECT_FALSE(b.dataset.id.present());
    EXPECT_FALSE(b.dataset.scopeId.present());
    EXPECT_FALSE(b.dataset.searchHelper.present());
    // The scope row carries the dataset's modification time.
    EXPECT_EQ(fromLocalTime(b.scope.modified.value()).microsSinceEpoch(), at(20).microsSinceEpoch());
    ASSERT_EQ(b.files.size(), 1u);
    EXPECT_EQ(b.files[0].status.value(), localdb::FileStatus::unavailable);
    // The path is scope, dataset, file and version below the data folder, then the file name. The
    // version folder, here 3, keeps two versions with the same name apart.
    EXPECT_EQ(*b.files[0].localPath.value(), dataDir() + QLatin1Char('/') + seed::kLabScope + QLatin1Char('/') +
                                                 uid(1) + QLatin1Char('/') + uid(2, 7) + QStringLiteral("/3/f.h5"));
    ASSERT_EQ(b.datasetAttrs.size(), 1u);
    EXPECT_EQ(b.datasetAttrs[0].key.value(), QStringLiteral("sample"));
    EXPECT_FALSE(b.datasetAttrs[0].scopeId.present());

    // A record without attributes and files gives empty lists rather than an error.
    const auto bare = DatasetUtils::remote2LocalDataset(record({.uuid = uid(1), .withAttributes = false}));
    EXPECT_TRUE(bare.files.empty());
    EXPECT_TRUE(bare.datasetAttrs.empty());
}

TEST_F(MappingTest, ServerFileValidityAndRanking)
{
    struct Case {
        const char* name;
        std::optional<double> validity;
        std::optional<qint64> ranking;
        std::optional<qint64> expectedMillis;
        qint64 expectedRanking;
    };
    // The server states validity in seconds as a fraction, and the row keeps whole milliseconds:
    // 1.5 becomes 1500, while 0.0019 is 1.9 ms and is cut to 1, not rounded to 2. A missing
    // ranking becomes 0.
    for (const Case& c : {Case{"none", std::nullopt, std::nullopt, std::nullopt, 0},
                          Case{"one and a half seconds", 1.5, 2, 1500, 2}, Case{"truncated", 0.0019, -1, 1, -1}}) {
        rest::Json j = fileJson({uid(2, 7), 1, 0, "HDF5", c.ranking});
        // Without a value the key is left out of the JSON altogether, which is how the first case
        // differs from a validity of zero.
        if (c.validity) {
            j["S3_validity"] = *c.validity;
        }
        const auto row = DatasetUtils::remote2LocalFile(rest::FileRead::fromJson(j), uid(3), uid(1));
        const auto& validity = row.S3Validity.value();
        // This has to be fatal, because the comparison below reads the expected value whenever the
        // row has one.
        ASSERT_EQ(validity.has_value(), c.expectedMillis.has_value()) << c.name;
        if (validity) {
            EXPECT_EQ(core::toEpochMicros(*validity), *c.expectedMillis * 1000) << c.name;
        }
        EXPECT_TRUE(row.S3Validity.present()) << c.name;  // written even when none
        EXPECT_EQ(row.ranking.value(), c.expectedRanking) << c.name;
    }
}

TEST_F(MappingTest, LocalPathsStayUnderTheDataFolder)
{
    const QString base = dataDir() + QLatin1Char('/') + uid(1) + QLatin1Char('/') + uid(2) + QLatin1Char('/') + uid(3) +
                         QStringLiteral("/3/");
    struct Case {
        const char* fileName;
        const char* expected;
    };
    // A file name is repaired rather than refused. What follows the last slash or backslash is
    // kept, so "../../../../etc/passwd" gives "passwd"; a name with nothing usable left becomes
    // "file", and a line break becomes an underscore.
    for (const Case& c : {Case{"a.h5", "a.h5"}, Case{"../../../../etc/passwd", "passwd"}, Case{"..", "file"},
                          Case{"", "file"}, Case{"dir\\evil.txt", "evil.txt"}, Case{"a\nb", "a_b"}}) {
        EXPECT_EQ(DatasetUtils::makeFilePath(uid(1), uid(2), uid(3), 3, QString::fromLatin1(c.fileName)),
                  base + QString::fromLatin1(c.expected))
            << c.fileName;
    }
    // Ids name folders and are not repaired: anything but a plain uuid throws. The form in braces
    // is refused too, although QUuid itself would parse it. The scope and the file position are
    // both tried.
    for (const char* bad : {"../../x", "not-a-uuid", "{aaaaaaaa-0000-4000-8000-000000000001}", ""}) {
        EXPECT_THROW(DatasetUtils::makeFilePath(QString::fromLatin1(bad), uid(2), uid(3), 1, QStringLiteral("a")),
                     UnsafeLocalPath)
            << bad;
        EXPECT_THROW(DatasetUtils::makeFilePath(uid(1), uid(2), QString::fromLatin1(bad), 1, QStringLiteral("a")),
                     UnsafeLocalPath)
            << bad;
    }
}

TEST_F(MappingTest, TheGuardSeesThroughDotsAndLinks)
{
    // Just the folder "s" is created, so the accepted path below ends in parts that do not exist
    // yet. The guard has to judge such paths, because it is asked about files before they are
    // written.
    ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/s")));
    const QString outside = home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // By its text the link lies in the data folder, but it leads outside; comparing strings alone
    // would accept what is below it.
    ASSERT_TRUE(QFile::link(outside, dataDir() + QStringLiteral("/s/link")));
    EXPECT_TRUE(DatasetUtils::isUnderDataDir(dataDir() + QStringLiteral("/s/new/file.h5")));
    // The folder itself does not count as being under itself.
    EXPECT_FALSE(DatasetUtils::isUnderDataDir(dataDir()));
    // The first ".." leaves "s" and the second leaves the data folder, so this ends beside it.
    EXPECT_FALSE(DatasetUtils::isUnderDataDir(dataDir() + QStringLiteral("/s/../../x")));
    EXPECT_FALSE(DatasetUtils::isUnderDataDir(dataDir() + QStringLiteral("/s/link/file.h5")));
    // This shares the data folder's text as a prefix but is a sibling, so a prefix test needs the
    // separator after the folder name.
    EXPECT_FALSE(DatasetUtils::isUnderDataDir(dataDir() + QStringLiteral("-other/file")));
    EXPECT_THROW(DatasetUtils::requireUnderDataDir(QStringLiteral("/tmp/x")), UnsafeLocalPath);
}

TEST_F(MappingTest, FileTypesMapAlongTheirRows)
{
    using R = rest::FileType;
    using L = localdb::FileType;
    struct Row {
        R remote;
        L local;
        FileDBType merged;
    };
    // Each row is run through five converters, so one wrong entry shows up in both directions. The
    // server and local enums spell the same type differently, which rules out matching by name.
    for (const Row& r :
         {Row{R::hDF5, L::HDF5, FileDBType::HDF5}, Row{R::hDF5NETCDF, L::HDF5_NETCDF, FileDBType::HDF5_NETCDF},
          Row{R::NDARRAY, L::NDARRAY, FileDBType::NDARRAY}, Row{R::JSON, L::JSON, FileDBType::JSON},
          Row{R::TEXT, L::TEXT, FileDBType::TEXT}, Row{R::UNKNOWN, L::UNKNOWN, FileDBType::UNKNOWN}}) {
        EXPECT_EQ(TypeRemoteLocal::remote2LocalFileType(r.remote), r.local);
        EXPECT_EQ(TypeDBConverter::parseFileTypeRemote(r.remote), r.merged);
        EXPECT_EQ(TypeDBConverter::parseFileTypeLocal(r.local), r.merged);
        EXPECT_EQ(TypeDBConverter::parseFileDBType2Local(r.merged), r.local);
        EXPECT_EQ(TypeDBConverter::parseFileDBType2Remote(r.merged), r.remote);
    }
    // The cache type exists locally and in the merged enum but has no server counterpart, so the
    // way to the server must throw instead of sending a substitute.
    EXPECT_EQ(TypeDBConverter::parseFileTypeLocal(L::HDF5_CACHE), FileDBType::HDF5_CACHE);
    // The exception is caught by hand because its text is compared too; ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        TypeDBConverter::parseFileDBType2Remote(FileDBType::HDF5_CACHE);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown file type: FileDBType.HDF5_CACHE");
    }
}

TEST_F(MappingTest, FileViewToRowNeedsALocalDatasetAndMarksItUnsynchronised)
{
    auto ds = DatasetDB::fromLocalDataset(bundle({.uuid = uid(1)}));
    // The upper-case ending checks that the type is found regardless of case: ".NC" counts as
    // HDF5.
    const QString source = home.path() + QStringLiteral("/run.NC");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    const auto view = DatasetUtils::ioFile2FileDB(QFileInfo(source), ds);
    EXPECT_EQ(view->type, FileDBType::HDF5);
    EXPECT_EQ(view->size, 3);
    EXPECT_EQ(view->creator, QStringLiteral("unknown"));
    const auto row = DatasetUtils::fileDB2fileCompanion(*view);
    // The ids 7 and 3 come from the local bundle behind the view's dataset. A file row cannot be
    // built without them.
    EXPECT_EQ(row.datasetId.value(), 7);
    EXPECT_EQ(row.scopeId.value(), 3);
    // The file exists only on this machine so far: its bytes are complete, but the server does not
    // have it, and there is no etag to record.
    EXPECT_FALSE(row.synchronized.value());
    EXPECT_EQ(row.status.value(), localdb::FileStatus::complete);
    EXPECT_FALSE(row.etag.present());

    const auto serverOnly = DatasetDB::fromRemoteDataset(record({.uuid = uid(1)}));
    // A dataset built from a server record alone has no local row ids, so the same view can no
    // longer become a row.
    view->dataset = serverOnly;
    EXPECT_THROW(DatasetUtils::fileDB2fileCompanion(*view), std::invalid_argument);
    EXPECT_THROW(DatasetUtils::ioFile2FileDB(QFileInfo(home.path() + QStringLiteral("/none")), ds), std::runtime_error);
}

}  // namespace
}  // namespace sondrix::browser::testing

namespace sondrix::browser::testing {
namespace {

// Every field a file version's sides share arrives on each side with its value converted, not lost.
TEST_F(MappingTest, AFileVersionKeepsItsFieldsOnEverySide)
{
    // The values are chosen to differ wherever two fields could be swapped: name and filename, and
    // the collected, created and modified times at 10, 20 and 30.
    rest::Json j = fileJson({uid(2, 7), 5, 30, "HDF5_NETCDF", 4});
    j["name"] = "run 7";
    j["filename"] = "run7.nc";
    j["file_generator"] = "recorder";
    j["creator"] = "bob";
    j["collected"] = iso(10);
    j["created"] = iso(20);
    j["size"] = 4096;
    const auto record = rest::FileRead::fromJson(j);

    auto ds = DatasetDB::fromLocalDataset(bundle({.uuid = uid(1)}));
    const auto view = FileDB::fromRemoteFile(record, ds);
    // The same record takes two routes to a row, directly and through the view. The loop holds
    // both to the same values, so the routes cannot drift apart unnoticed.
    const localdb::FilesCompanion fromServer = DatasetUtils::remote2LocalFile(record, uid(3), uid(1));
    const localdb::FilesCompanion fromView = DatasetUtils::fileDB2fileCompanion(*view);
    for (const localdb::FilesCompanion* c : {&fromServer, &fromView}) {
        EXPECT_EQ(c->name.value(), QStringLiteral("run 7"));
        EXPECT_EQ(c->filename.value(), QStringLiteral("run7.nc"));
        EXPECT_EQ(c->fileGenerator.value(), std::optional<QString>(QStringLiteral("recorder")));
        EXPECT_EQ(c->uuid.value(), uid(2, 7));
        EXPECT_EQ(c->versionId.value(), 5);
        EXPECT_EQ(c->creator.value(), QStringLiteral("bob"));
        EXPECT_EQ(c->type.value(), localdb::FileType::HDF5_NETCDF);
        EXPECT_EQ(fromLocalTime(c->collected.value()).microsSinceEpoch(), at(10).microsSinceEpoch());
        EXPECT_EQ(fromLocalTime(c->created.value()).microsSinceEpoch(), at(20).microsSinceEpoch());
        EXPECT_EQ(fromLocalTime(c->modified.value()).microsSinceEpoch(), at(30).microsSinceEpoch());
        EXPECT_EQ(c->size.value(), 4096);
        EXPECT_EQ(c->ranking.value(), 4);
    }
    EXPECT_EQ(view->type, FileDBType::HDF5_NETCDF);
    // The view keeps the server's time as it is, whereas the rows hold a local form that
    // fromLocalTime has to turn back.
    EXPECT_EQ(view->modified, record->modified);

    // The upload description closes the circle: the merged type goes back to the server's enum,
    // and the dataset uuid is taken from the view's dataset because the file record was not given
    // one here.
    const client::FileUploadDescription upload = describeForUpload(*view);
    EXPECT_EQ(upload.name, QStringLiteral("run 7"));
    EXPECT_EQ(upload.fileName, QStringLiteral("run7.nc"));
    EXPECT_EQ(upload.uuid, uid(2, 7));
    EXPECT_EQ(upload.versionId, 5);
    EXPECT_EQ(upload.creator, QStringLiteral("bob"));
    EXPECT_EQ(upload.type, rest::FileType::hDF5NETCDF);
    EXPECT_EQ(upload.collected, record->collected);
    EXPECT_EQ(upload.size, 4096);
    EXPECT_EQ(upload.datasetUuid, uid(1));
}

}  // namespace
}  // namespace sondrix::browser::testing
