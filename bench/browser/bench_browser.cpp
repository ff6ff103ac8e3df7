// The dataset list's hot paths over local datasets with their files (100,000 unless the comparison hands over
// a database of another size): the local page of the current query selection (one scope and two attribute
// keys, or one scope and a free text) through the local database manager (access object, worker thread,
// merged views) against the same statements run straight through sqlite3 on the same file; and the merge of
// a local and a server page by uuid. Prints the ratio of the page timings.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/localdb/local_datasets_fixture.h"
#include "bench/ratio_reporter.h"
#include "browser/ds_list_notifier.h"
#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "core/folders.h"
#include "devserver/seed_ids.h"
#include "devserver/server_state.h"
#include "devserver/wire.h"
#include "localdb/dataset_dao.h"
#include "support/run_task.h"

using namespace sondrix;
using namespace sondrix::bench;
using browser::DatasetDB;
using browser::DatasetDBPtr;

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

void prepare()
{
    qputenv("HOME", home().path().toUtf8());
    auto& db = browser::LocalDbManager::instance();
    const QString target = core::getSqlDir() + QStringLiteral("/corvane_db.sql");
    // The comparison fills one database for every program that reads these datasets; each process works
    // on a copy of it, since the manager writes to its own file.
    const char* given = std::getenv("SONDRIX_BENCH_LOCALDB_FILE");
    const QString shared = given ? QString::fromLocal8Bit(given) : QString();
    const bool copied = !shared.isEmpty() && QFileInfo::exists(shared) && QDir().mkpath(core::getSqlDir()) &&
                        QFile::copy(shared, target);
    sondrix::testing::runTask(db.hasColumn(QStringLiteral("files")));  // creates the schema
    if (!copied) {
        insertBenchDatasets(target);
    }
    // The selection of the page: one scope, two attribute keys.
    auto& q = browser::QuerySelectionNotifier::instance();
    q.updateScope(uuidFor(1, 3));
    q.setAttributes(QStringLiteral("probe"), {QStringLiteral("P1"), QStringLiteral("P2")});
    q.setAttributes(QStringLiteral("operator"), {QStringLiteral("O3")});
}

void BM_LocalPage_Manager(benchmark::State& state)
{
    auto& db = browser::LocalDbManager::instance();
    const qint64 offset = state.range(0);
    for (auto _ : state) {
        auto page = sondrix::testing::runTask(db.getDatasetsLocal(std::nullopt, 20, offset));
        benchmark::DoNotOptimize(page);
        if (page.size() != 20) {
            state.SkipWithError("short page");
        }
    }
}

void BM_LocalPage_Sqlite(benchmark::State& state)
{
    RawDb raw(core::getSqlDir() + QStringLiteral("/corvane_db.sql"));
    const std::string scope = uuidToStored(uuidFor(1, 3)).toStdString();
    const sqlite3_int64 offset = state.range(0);
    for (auto _ : state) {
        Params params{scope, sqlite3_int64(0)};
        for (auto& p : attributeFilterParams(scope)) {
            params.push_back(p);
        }
        const std::size_t n = rawPage(
            raw, "scope_id IN (SELECT id FROM scopes WHERE uuid IN (?)) AND ranking >= ? AND " + kAttributeFilter,
            params, offset);
        benchmark::DoNotOptimize(n);
    }
}

// One scope and a free text, no attribute filter: the first lookup by alternative id finds nothing, the
// full-text one a few datasets in every 400.
void BM_LocalPageFreeText_Manager(benchmark::State& state)
{
    auto& db = browser::LocalDbManager::instance();
    auto& q = browser::QuerySelectionNotifier::instance();
    const auto attributes = q.attributeSelection();
    for (const auto& [key, values] : attributes) {
        q.setAttributes(key, {});
    }
    q.updateSearchQuery(QStringLiteral("scan sw"));
    for (auto _ : state) {
        auto page = sondrix::testing::runTask(db.getDatasetsLocal(std::nullopt, 20, 0));
        benchmark::DoNotOptimize(page);
        if (page.size() != 20) {
            state.SkipWithError("short page");
        }
    }
    q.updateSearchQuery(std::nullopt);
    for (const auto& [key, values] : attributes) {
        q.setAttributes(key, values);
    }
}

// The bundles of local pages and the server records of the same datasets, read once.
struct Pages {
    std::vector<localdb::DatasetScopeFileAttr> local;
    std::vector<rest::DatasetRead> remote;
};

const Pages& pages(std::size_t count)
{
    static std::map<std::size_t, Pages> cache;
    Pages& p = cache[count];
    if (!p.local.empty()) {
        return p;
    }
    localdb::DatasetQuery query;
    query.scopeUuids = QStringList{uuidFor(1, 3)};
    query.limit = qint64(count);
    p.local =
        sondrix::testing::runTask(browser::LocalDbManager::instance().datasetDao().getDatasetScopeFileAttrs(query));
    devserver::ServerState state;
    state.seedBasic(QStringLiteral("x"));
    const rest::Json scope = devserver::wire::scopeRead(state, *state.scope(devserver::seed::kLabScope));
    for (const auto& b : p.local) {
        rest::Json files = rest::Json::array();
        for (const auto& f : b.files) {
            files.push_back({{"name", f.name.toStdString()},
                             {"uuid", f.uuid.toStdString()},
                             {"filename", f.filename.toStdString()},
                             {"immutable", true},
                             {"file_generator", "bench"},
                             {"version_id", f.versionId},
                             {"creator", "bench"},
                             {"collected", "2024-06-01T00:00:00Z"},
                             {"size", 1000},
                             {"type", "HDF5"},
                             {"created", "2024-06-01T00:00:00Z"},
                             {"modified", "2024-06-01T00:00:00Z"},
                             {"md5_checksum", nullptr},
                             {"etag", nullptr},
                             {"status", "secured"}});
        }
        p.remote.push_back(rest::DatasetRead::fromJson({{"uuid", b.dataset.uuid.toStdString()},
                                                        {"collected", "2024-06-01T00:00:00Z"},
                                                        {"name", "remote"},
                                                        {"creator", "bench"},
                                                        {"keywords", rest::Json::array()},
                                                        {"ranking", 0},
                                                        {"created", "2024-06-01T00:00:00Z"},
                                                        {"modified", "2030-01-01T00:00:00Z"},
                                                        {"scope", scope},
                                                        {"attributes", {{"probe", "P1"}}},
                                                        {"files", files}}));
    }
    return p;
}

// A local page and a server page of the same datasets into an empty list: views built, merged by uuid,
// sorted.
void BM_MergeLocalAndServerPage(benchmark::State& state)
{
    const Pages& p = pages(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<DatasetDBPtr> local, remote;
        for (const auto& b : p.local) {
            local.push_back(DatasetDB::fromLocalDataset(b));
        }
        for (const auto& r : p.remote) {
            remote.push_back(DatasetDB::fromRemoteDataset(r));
        }
        browser::DsListNotifier list;
        list.addDatasets(local);
        list.addDatasets(remote);
        benchmark::DoNotOptimize(list.datasets().data());
        if (list.datasets().size() != p.local.size()) {
            state.SkipWithError("merge lost or kept duplicates");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

BENCHMARK(BM_LocalPage_Manager)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LocalPageFreeText_Manager)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LocalPage_Sqlite)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MergeLocalAndServerPage)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool console = consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare();
    RatioReporter reporter({{"local page at offset 0 (manager vs sqlite3 directly)", "BM_LocalPage_Manager/0/real_time",
                             "BM_LocalPage_Sqlite/0/real_time", 1.05},
                            {"local page at offset 2000 (manager vs sqlite3 directly)",
                             "BM_LocalPage_Manager/2000/real_time", "BM_LocalPage_Sqlite/2000/real_time", 1.05}});
    if (console) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    browser::LocalDbManager::resetForTests();
    return 0;
}
