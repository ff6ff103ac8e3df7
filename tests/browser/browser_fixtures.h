/*
 * Plain spec structs with defaults describe test data, and builder functions turn them into server
 * records, through JSON and the client's parser, or into local database bundles. Both kinds of
 * builder take times as seconds from one base instant, so a test can order the two sides with
 * small numbers. BrowserTest clears the process-wide selection before each test. Tests that need a
 * server call withServer() first, because server() and requests() dereference a pointer that is
 * empty until then.
 */
#pragma once
// Small records and rows for the merged-view tests, a temporary time zone, and a fixture with a fresh HOME,
// the local database in it, a stand-in server and the API client signed in to it.
#include <ctime>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "browser/dataset_db.h"
#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "client/secret_store.h"
#include "client/server_info.h"
#include "client/token_store.h"
#include "core/app_logger.h"
#include "core/folders.h"
#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "devserver/server_state.h"
#include "devserver/wire.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::browser::testing {

namespace seed = devserver::seed;
using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

// 2026-01-10T00:00:00Z plus seconds.
inline qint64 kBaseSecs = 1768003200;
// Offsets are whole seconds, scaled to microseconds after the base is added: at(9) is nine seconds
// past the base, and negative offsets lie before it.
inline rest::UtcDateTime at(qint64 secs)
{
    return rest::UtcDateTime::fromMicrosSinceEpoch((kBaseSecs + secs) * 1'000'000);
}
inline std::string iso(qint64 secs)
{
    return at(secs).toIso8601Utf8();
}

// A valid uuid numbered n in group g.
inline QString uid(int n, int g = 0xa)
{
    // The last digit of g fills the first block and n is padded to twelve decimal digits: uid(11,
    // 7) is 77777777-0000-4000-8000-000000000011. The default group is 10, so its digit is 0 and
    // it yields the same ids as group 0.
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(QString(8, QLatin1Char('0' + g % 10)))
        .arg(n, 12, 10, QLatin1Char('0'));
}

// Tests fill this by position, so the order of the fields matters: {id, 1, 9} means version 1
// modified nine seconds after the base.
struct FileSpec {
    QString uuid;
    qint64 version = 1;
    qint64 modified = 0;
    const char* type = "HDF5";
    std::optional<qint64> ranking = std::nullopt;
};

inline rest::Json fileJson(const FileSpec& f)
{
    rest::Json j = {{"name", "f"},
                    {"uuid", f.uuid.toStdString()},
                    {"filename", "f.h5"},
                    {"immutable", true},
                    {"file_generator", "gen"},
                    {"version_id", f.version},
                    {"creator", "alice"},
                    {"collected", iso(0)},
                    {"size", 10},
                    {"type", f.type},
                    {"created", iso(0)},
                    {"modified", iso(f.modified)},
                    {"md5_checksum", nullptr},
                    {"etag", nullptr},
                    {"status", "secured"}};
    // Without a ranking the key is left out entirely, whereas md5_checksum and etag are sent as
    // explicit nulls.
    if (f.ranking) {
        j["ranking"] = *f.ranking;
    }
    return j;
}

// The lab scope of the seeded stand-in world, as a dataset record carries it.
inline rest::Json labScopeJson()
{
    // Built on the first call and reused afterwards, so a server state is seeded once per process
    // and not once per record.
    static const rest::Json scope = [] {
        devserver::ServerState state;
        state.seedBasic(QStringLiteral("x"));
        return devserver::wire::scopeRead(state, *state.scope(seed::kLabScope));
    }();
    return scope;
}

// The time fields are offsets for at(). Setting withAttributes to false differs from an empty
// attribute list: the first drops the key from the JSON, the second sends an empty object.
struct RecordSpec {
    QString uuid;
    qint64 collected = 0;
    qint64 modified = 0;
    std::vector<FileSpec> files = {};
    std::vector<std::pair<const char*, const char*>> attributes = {};
    qint64 ranking = 0;
    const char* name = "remote";
    bool withAttributes = true;
};

inline rest::DatasetRead record(const RecordSpec& r)
{
    rest::Json files = rest::Json::array();
    for (const auto& f : r.files) {
        files.push_back(fileJson(f));
    }
    rest::Json j = {{"uuid", r.uuid.toStdString()},
                    {"collected", iso(r.collected)},
                    {"name", r.name},
                    {"creator", "alice"},
                    {"keywords", {"k"}},
                    {"ranking", r.ranking},
                    {"created", iso(0)},
                    {"modified", iso(r.modified)},
                    {"scope", labScopeJson()},
                    {"files", files}};
    if (r.withAttributes) {
        rest::Json attributes = rest::Json::object();
        for (const auto& [k, v] : r.attributes) {
            attributes[k] = v;
        }
        j["attributes"] = attributes;
    }
    // Going through the client's parser gives the tests a record of the same form as one read from
    // a server answer.
    return rest::DatasetRead::fromJson(j);
}

// The third field by position is the status, not the modified time as in FileSpec, so a short
// initialiser cannot be moved from one to the other.
struct RowSpec {
    QString uuid;
    qint64 version = 1;
    localdb::FileStatus status = localdb::FileStatus::complete;
    localdb::FileType type = localdb::FileType::HDF5;
    bool synchronized = true;
    qint64 modified = 0;
};

struct BundleSpec {
    QString uuid;
    qint64 collected = 0;
    qint64 modified = 0;
    std::vector<RowSpec> files = {};
    std::vector<std::pair<const char*, const char*>> attributes = {};
    bool synchronized = true;
    const char* name = "local";
};

inline localdb::DatasetScopeFileAttr bundle(const BundleSpec& b)
{
    localdb::DatasetScopeFileAttr out;
    // The row ids are fixed, so two bundles share them and are told apart by their uuid.
    out.dataset.id = 7;
    out.dataset.uuid = b.uuid;
    out.dataset.name = QString::fromLatin1(b.name);
    // The instants come from the same at() as in record(), so equal offsets in a BundleSpec and a
    // RecordSpec stand for equal times.
    out.dataset.collected = toLocalDbTime(at(b.collected));
    out.dataset.created = toLocalDbTime(at(0));
    out.dataset.modified = toLocalDbTime(at(b.modified));
    out.dataset.synchronized = b.synchronized;
    out.scope.id = 3;
    out.scope.uuid = seed::kLabScope;
    out.scope.name = QStringLiteral("lab");
    for (const auto& f : b.files) {
        localdb::File row;
        row.uuid = f.uuid;
        row.versionId = f.version;
        row.status = f.status;
        row.type = f.type;
        row.synchronized = f.synchronized;
        row.modified = toLocalDbTime(at(f.modified));
        out.files.push_back(row);
    }
    for (const auto& [k, v] : b.attributes) {
        out.datasetAttrs.set(QString::fromLatin1(k), QString::fromLatin1(v));
    }
    return out;
}

// Keeps the order of d.files, so a test can check order and content in one comparison. A key is
// the uuid, an underscore and the version.
inline QStringList fileKeys(const DatasetDB& d)
{
    QStringList out;
    for (const auto& f : d.files) {
        out << f->versionKey();
    }
    return out;
}

// Sets TZ for the lifetime of the object (both Qt's local time and SQLite's follow it).
class ScopedTimeZone {
public:
    // Both members are initialised before the body runs, so they capture the old zone before it is
    // overwritten. The flag is needed because qgetenv returns an empty array for an unset variable
    // as well as for an empty one.
    explicit ScopedTimeZone(const char* zone) : hadOld_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone, so it has to be told to read TZ again after each change.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set before is removed again, because an empty TZ does not mean
        // the same as an absent one. Nested objects restore correctly because they are destroyed
        // in reverse order.
        if (hadOld_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_;
    QByteArray old_;
};

// A fresh HOME with its local database, an empty query selection, and (with withServer()) a stand-in
// server with the API client signed in as the administrator.
class BrowserTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        // The selection and the scope are singletons that outlive a test, so without this a filter
        // left by one test would change the results of the next.
        auto& q = QuerySelectionNotifier::instance();
        q.clear();
        q.setRankingFilter(std::nullopt);
        selectedScope().reset();
    }
    void TearDown() override
    {
        // The server is still alive at this point; it is destroyed with the fixture object, so
        // open requests have something to talk to while the events run.
        if (server_) {
            processEventsFor(std::chrono::milliseconds(50));  // requests still under way end first
        }
    }

    void withServer(const QString& user = seed::kAdmin)
    {
        server_ = std::make_unique<devserver::DevServer>();
        // The address is read only after listening has succeeded. A failed assertion leaves this
        // function alone, not the calling test.
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
        // Installed before the login, so that the sign-in works with a store in memory and not
        // with the one of the desktop session.
        runTask(client::StoredTokens::init(std::make_unique<client::InMemorySecretStore>()));
        client::ServerConfig config;
        config.name = QStringLiteral("Local");
        config.corvane_url = server_->baseUrl();
        // The current server and the API client each hold the address, so both are set, and before
        // the login sends its request.
        client::currentServer() = config;
        client::ApiClient::instance().updateCorvaneUrl(server_->baseUrl());
        run(client::ApiClient::instance().login(user, QStringLiteral("sondrix-dev")));
        // After the sign-in, so that it does not load preferences the test did not ask for.
        attachQuerySelectionToApiClient();
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        // Blocks the test until the task ends, for at most 60 seconds, and passes its result on.
        return runTask(std::move(task), std::chrono::seconds(60));
    }

    LocalDbManager& db() { return LocalDbManager::instance(); }
    devserver::DevServer& server() { return *server_; }
    int requests(const QByteArray& path, const QByteArray& method) const
    {
        // Counts what the server has logged since withServer() created it, the sign-in requests
        // included.
        return int(server_->requestLog().matching(path, method).size());
    }

    static QString appLog()
    {
        // Joins the matching log files into one text. A file that cannot be opened is skipped, and
        // a directory without logs gives an empty string.
        QString text;
        const QDir dir(core::getLogDir());
        for (const QString& name : dir.entryList({QStringLiteral("*sondrix_APP.log")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(f.readAll());
            }
        }
        return text;
    }

    std::unique_ptr<devserver::DevServer> server_;
};

}  // namespace sondrix::browser::testing
