#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include "client/file_uploader.h"
#include "client_fixture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTimer>

namespace sondrix::client::testing {
namespace {

QDateTime localMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

std::string utcText(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

class OperationsTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        hooks.querySnapshot = [this] { return snapshot; };
        signIn();
    }
    rest::Json lastBody(const QByteArray& path) const
    {
        const auto sent = requests(path, "POST");
        return sent.isEmpty() ? rest::Json() : sent.last().json();
    }
    QuerySnapshot snapshot;
};

struct SearchCase {
    const char* name;
    std::optional<QDateTime> day;
    std::optional<QDateTime> fromDateOnwards;
    std::optional<QDateTime> expectedStart;
    std::optional<QDateTime> expectedEnd;
};

class MeasurementsWindow : public OperationsTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MeasurementsWindow, SendsTheDayAsUtcWindow)
{
    const SearchCase& c = GetParam();
    snapshot.scopeUuid = seed::kLabScope;
    snapshot.selectedDay = c.day;
    snapshot.attributes = {{QStringLiteral("empty"), {}}, {QStringLiteral("kind"), {QStringLiteral("cooldown")}}};
    run(api().getMeasurementsList(c.fromDateOnwards, 20, 40));
    const rest::Json body = lastBody("/api/v2/datasets/search/");
    EXPECT_EQ(body["scope_uuids"], rest::Json::array({seed::kLabScope.toStdString()}));
    EXPECT_EQ(body["attributes"], (rest::Json{{"kind", {"cooldown"}}}));
    EXPECT_FALSE(body.contains("time_zone"));
    for (const auto& [key, expected] :
         {std::pair{"start_date", c.expectedStart}, std::pair{"end_date", c.expectedEnd}}) {
        if (expected) {
            ASSERT_TRUE(body.contains(key)) << key;
            EXPECT_EQ(body[key].get<std::string>().substr(0, 19), utcText(*expected)) << key;
        } else {
            EXPECT_FALSE(body.contains(key)) << key;
        }
    }
    const auto* sent = server().requestLog().last("/api/v2/datasets/search/", "POST");
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->rawQuery.contains("limit=20")) << sent->rawQuery.toStdString();
    EXPECT_TRUE(sent->rawQuery.contains("offset=40"));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MeasurementsWindow,
    ::testing::Values(SearchCase{"day_only", localMidnight(2026, 5, 3), std::nullopt, localMidnight(2026, 5, 3),
                                 localMidnight(2026, 5, 3).addSecs(86400)},
                      SearchCase{"from_and_day", localMidnight(2026, 5, 3), localMidnight(2026, 5, 3).addSecs(5000),
                                 localMidnight(2026, 5, 3).addSecs(5000), localMidnight(2026, 5, 3).addSecs(86400)},
                      SearchCase{"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OperationsTest, MeasurementsOfTheSelectedScope)
{
    snapshot.scopeUuid = seed::kLabScope;
    const auto datasets = run(api().getMeasurementsList());
    ASSERT_FALSE(datasets.empty());
    for (const auto& d : datasets) {
        EXPECT_EQ(d->scope->uuid, seed::kLabScope);
    }
}

rest::ScopeReadV3 scopeRestrictingTo(const QStringList& names, bool restrict)
{
    rest::Json attributes = rest::Json::array();
    for (const auto& n : names) {
        attributes.push_back({{"name", n.toStdString()}, {"type", "string"}});
    }
    return rest::ScopeReadV3::fromJson(
        rest::Json{{"name", "s"},
                   {"uid", "u"},
                   {"created", "2024-01-01T00:00:00Z"},
                   {"modified", "2024-01-01T00:00:00Z"},
                   {"included",
                    {{"schemas",
                      {{{"uuid", "x"},
                        {"name", "n"},
                        {"created", "2024-01-01T00:00:00Z"},
                        {"modified", "2024-01-01T00:00:00Z"},
                        {"schema", {{"attributes", attributes}, {"restrict_attributes", restrict}}}}}}}}});
}

QStringList keysOf(const DistinctAttributes& attributes)
{
    QStringList out;
    for (const auto& [key, values] : attributes) {
        out << key;
    }
    return out;
}

// The keys keep the server's order, also after the schema's restriction.
TEST_F(OperationsTest, DistinctAttributesFollowTheSchemaRestrictionInTheServersOrder)
{
    server().faults().failNext("POST", QStringLiteral("/api/v2/datasets/attributes/"), 200,
                               R"({"zeta":["1"],"c":["2","3"],"a":["4"]})", 3);
    const rest::DatasetSelection selection([](rest::DatasetSelectionBuilder&) {});
    const auto all = run(api().getDistinctAttributes(selection));
    EXPECT_EQ(keysOf(all), (QStringList{"zeta", "c", "a"}));
    EXPECT_EQ(all[1].second, (QStringList{"2", "3"}));
    snapshot.selectedScope = scopeRestrictingTo({QStringLiteral("a"), QStringLiteral("zeta")}, true);
    EXPECT_EQ(keysOf(run(api().getDistinctAttributes(selection))), (QStringList{"zeta", "a"}));
    snapshot.selectedScope = scopeRestrictingTo({QStringLiteral("a")}, false);
    EXPECT_EQ(run(api().getDistinctAttributes(selection)).size(), 3u);
}

TEST_F(OperationsTest, FileVersionPicksTheMatchingOne)
{
    const auto second = run(api().getFileWithVersion(seed::kNotesFile, 2));
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->versionId, 2);
    // A reply that lists other versions only gives none.
    rest::Json others = rest::Json::array();
    for (int v : {1, 3, 4}) {
        others.push_back({{"name", "n"},
                          {"uuid", seed::kNotesFile.toStdString()},
                          {"filename", "f"},
                          {"immutable", true},
                          {"file_generator", "g"},
                          {"version_id", v},
                          {"creator", "c"},
                          {"collected", "2024-01-01T00:00:00Z"},
                          {"size", 1},
                          {"type", "TEXT"},
                          {"created", "2024-01-01T00:00:00Z"},
                          {"modified", "2024-01-01T00:00:00Z"},
                          {"status", "secured"}});
    }
    server().faults().failNext("GET", QStringLiteral("/api/v2/file/read/"), 200,
                               QByteArray::fromStdString(others.dump()));
    EXPECT_FALSE(run(api().getFileWithVersion(seed::kNotesFile, 2)));
}

TEST_F(OperationsTest, ListsWithoutBody)
{
    // A 200 without any body gives an empty list, for each list operation.
    const struct {
        const char* path;
        std::function<std::size_t()> list;
    } cases[] = {
        {"/api/v3/scopes", [this] { return run(api().getScopesV3()).size(); }},
        {"/api/v3/users", [this] { return run(api().getUsersV3()).size(); }},
        {"/api/v3/schemas", [this] { return run(api().getSchemas()).size(); }},
        {"/api/v3/usergroups", [this] { return run(api().getUserGroups()).size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server().faults().failNext("GET", QString::fromLatin1(c.path), 200, QByteArray());
        EXPECT_EQ(c.list(), 0U);
        EXPECT_GT(c.list(), 0U);
    }
    const auto* sent = server().requestLog().last("/api/v3/scopes", "GET");
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->rawQuery.contains("include=schemas"));
}

TEST_F(OperationsTest, BucketCreationFailuresAreMapped)
{
    server().faults().failNext("POST", QStringLiteral("/api/v2/S3/bucket/create/"), 409,
                               R"({"detail":"Bucket already exists"})");
    try {
        run(api().createS3Bucket(QStringLiteral("b"), false, seed::kResource));
        FAIL();
    } catch (const RequestException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Bucket already exists"));
    }
    server().faults().dropNext("POST", QStringLiteral("/api/v2/S3/bucket/create/"), 3);
    EXPECT_THROW(run(api().createS3Bucket(QStringLiteral("b"), false, seed::kResource)), NetworkException);
}

TEST_F(OperationsTest, CreateEmptyDatasetNeedsAScope)
{
    EXPECT_ANY_THROW(run(api().createEmptyDataset(QStringLiteral("88888888-0000-4000-8000-000000000001"))));
    EXPECT_TRUE(requests("/api/v2/dataset/", "POST").isEmpty());
    snapshot.scopeUuid = seed::kLabScope;
    run(api().createEmptyDataset(QStringLiteral("88888888-0000-4000-8000-000000000001")));
    const rest::Json body = lastBody("/api/v2/dataset/");
    EXPECT_EQ(body["name"], "New Dataset");
    EXPECT_EQ(body["creator"], seed::kAdmin.toStdString());
    EXPECT_EQ(body["keywords"], rest::Json::array());
}

// Puts the file with PUT through the plain client, as the real uploader does.
class PutUploader : public FileUploader {
public:
    QCoro::Task<bool> upload(rest::http::HttpClient& plain, QString localPath, QUrl signedUrl) override
    {
        ++calls;
        auto request = plain.compose("PUT", signedUrl.toString());
        if (content) {
            request.data = *content;
        } else {
            QFile f(localPath);
            f.open(QIODevice::ReadOnly);
            request.data = f.readAll();
        }
        sawAuthorization = request.headers.contains("Authorization");
        co_await plain.fetch(std::move(request));
        co_return true;
    }
    bool sawAuthorization = false;
    int calls = 0;
    std::optional<QByteArray> content;  // sent instead of the file's bytes
};

// A small text file to upload, with its description.
struct SampleUpload {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.txt"));
    FileUploadDescription file;

    SampleUpload()
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("measured values\n");
        f.close();
        file.name = QStringLiteral("run");
        file.fileName = QStringLiteral("run.txt");
        file.uuid = QStringLiteral("99999999-0000-4000-8000-000000000001");
        file.versionId = 1;
        file.creator = seed::kAdmin;
        file.type = rest::FileType::TEXT;
        file.collected = rest::UtcDateTime::nowUtc();
        file.size = 16;
        file.datasetUuid = seed::kCooldown1;
    }
};

TEST_F(OperationsTest, UploadAnnouncesPutsAndConfirmsWithMd5)
{
    SampleUpload sample;
    const QString& path = sample.path;
    const FileUploadDescription& file = sample.file;
    PutUploader uploader;
    EXPECT_EQ(run(api().uploadFileFromFileDB(file, path, uploader)), file.uuid);
    EXPECT_FALSE(uploader.sawAuthorization);
    const rest::Json confirm = lastBody("/api/v2/file/validate_upload/single_part/");
    EXPECT_EQ(confirm["md5_checksum"], md5OfFile(path).toStdString());
    EXPECT_EQ(md5OfFile(path).size(), 32);
    const rest::Json announce = lastBody("/api/v2/file/");
    EXPECT_EQ(announce["file_generator"], "sondrix");
    EXPECT_EQ(announce["immutable"], true);
    EXPECT_EQ(announce["ds_uuid"], seed::kCooldown1.toStdString());
}

// The file is a pipe whose bytes are written only once the main thread runs its event loop again: a digest
// read on the main thread would wait for them in vain (until the writer gives up after ten seconds).
TEST_F(OperationsTest, TheDigestIsReadOffTheMainThread)
{
    SampleUpload sample;
    const QString pipe = sample.dir.filePath(QStringLiteral("live.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray content("bytes that arrive through a pipe\n");
    sample.file.size = content.size();
    std::atomic<bool> mainThreadFree{false};
    std::atomic<bool> late{false};
    std::thread writer([&] {
        for (int i = 0; i < 100 && !mainThreadFree; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        late = !mainThreadFree;
        QFile out(pipe);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(content);
        }
    });
    QTimer::singleShot(0, [&] { mainThreadFree = true; });
    // The pipe is read once, for the digest; the upload sends the same bytes.
    PutUploader uploader;
    uploader.content = content;
    EXPECT_EQ(run(api().uploadFileFromFileDB(sample.file, pipe, uploader)), sample.file.uuid);
    writer.join();
    EXPECT_FALSE(late) << "the main thread was held while the file was read";
    const rest::Json confirm = lastBody("/api/v2/file/validate_upload/single_part/");
    EXPECT_EQ(confirm["md5_checksum"],
              QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toStdString());
}

TEST_F(OperationsTest, UploadWithoutALinkFailsAndPutsNothing)
{
    SampleUpload sample;
    server().faults().failNext("GET", QStringLiteral("/api/v2/file/presigned_link/single_part/"), 200, "null");
    PutUploader uploader;
    try {
        run(api().uploadFileFromFileDB(sample.file, sample.path, uploader));
        ADD_FAILURE() << "an upload without a link succeeded";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The server gave no upload link for run.txt"));
    }
    EXPECT_EQ(uploader.calls, 0);
    EXPECT_TRUE(requests("/api/v2/file/validate_upload/single_part/", "POST").isEmpty());
}

TEST_F(OperationsTest, AnUploadTheServerDoesNotConfirmFails)
{
    SampleUpload sample;
    server().faults().failNext("POST", QStringLiteral("/api/v2/file/validate_upload/single_part/"), 200, "{}");
    PutUploader uploader;
    try {
        run(api().uploadFileFromFileDB(sample.file, sample.path, uploader));
        ADD_FAILURE() << "an unconfirmed upload was reported as done";
    } catch (const UploadFailedException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("upload validation failed with status code 200")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(appLog().contains(QLatin1String("upload validation failed with status code 200")));
}

TEST_F(OperationsTest, RealUploaderPutsVerifiedBytesAndAFailedStoreIsNeverConfirmed)
{
    const UploadSettings saved = uploadSettings();
    uploadSettings().retryPause = std::chrono::milliseconds(10);
    SampleUpload sample;
    RetryingFileUploader uploader;
    EXPECT_EQ(run(api().uploadFileFromFileDB(sample.file, sample.path, uploader)), sample.file.uuid);
    EXPECT_EQ(requests("/api/v2/file/validate_upload/single_part/", "POST").size(), 1);

    server().requestLog().clear();
    sample.file.versionId = 2;
    server().faults().failNext("PUT", QStringLiteral("/storage/*"), 503, {}, 3);
    try {
        run(api().uploadFileFromFileDB(sample.file, sample.path, uploader));
        ADD_FAILURE() << "a failed transfer was reported as an upload";
    } catch (const UploadFailedException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Upload failed after retries"));
    }
    EXPECT_TRUE(requests("/api/v2/file/validate_upload/single_part/", "POST").isEmpty());
    uploadSettings() = saved;
}

TEST_F(OperationsTest, BugReportIsSentAgainWithBearerAfter401)
{
    server().requestLog().clear();
    server().faults().failNext("POST", QStringLiteral("/api/v3/bug-reports"), 401, R"({"detail":"Not authenticated"})");
    run(submitBugReport(QStringLiteral("it broke"), api()));
    const auto sent = requests("/api/v3/bug-reports", "POST");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + api().tokens().accessToken->toUtf8());
    for (const auto& r : sent) {
        EXPECT_EQ(r.json()["subject"], "sondrix BUG REPORT");
        EXPECT_EQ(r.json()["description"], "it broke");
    }
}

}  // namespace
}  // namespace sondrix::client::testing
