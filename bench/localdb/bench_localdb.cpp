// Pages of 20 from 100,000 local datasets (with attributes and files): a free-text query and a scope + date +
// attribute filter, each through the access object (worker thread, coroutine, typed rows) and as the same SQL
// run directly through sqlite3 on the same file. Prints both times and their ratio.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/localdb/local_datasets_fixture.h"
#include "bench/ratio_reporter.h"
#include "localdb/dataset_dao.h"
#include "localdb/tamsel_db.h"
#include "support/run_task.h"

using namespace sondrix::localdb;
using namespace sondrix::bench;

namespace {

// One database shared by all four benchmarks. data() allocates it and does not delete it, so main
// closes db and removes dir itself at the end.
struct Data {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TamselDb> db;
};

// The first call opens and fills the database, later calls return the same object. main makes that
// first call before the benchmarks run, which keeps the load out of the timings.
Data& data()
{
    static Data* d = [] {
        auto* out = new Data;
        // The comparison hands both sides one database, filled by the first start and reused after it.
        const char* given = std::getenv("SONDRIX_BENCH_LOCALDB_FILE");
        out->path = given ? QString::fromLocal8Bit(given) : out->dir.path() + QStringLiteral("/sql/corvane_db.sql");
        // Asked before the connection opens, as opening may create the file. Existence alone
        // counts: a given file that is there is taken as filled, whatever rows it holds.
        const bool filled = given && QFileInfo::exists(out->path);
        out->db = std::make_unique<TamselDb>(openConnection(out->path));
        sondrix::testing::runTask(out->db->hasColumn(QStringLiteral("files")));  // creates the schema
        if (!filled) {
            insertBenchDatasets(out->path);
        }
        return out;
    }();
    return *d;
}

// Of the fixture's words only "sweep" begins with "sw", so names like "cold sweep 80" and "sweep
// cold 4" fit: 2 in each 400 datasets, 500 of 100,000. kTextMatch is the same search as prefix
// terms and must change along with it.
const QString kText = QStringLiteral("cold sw");
const std::string kTextMatch = "cold* sw*";

// uuidFor(1, 3) is the fourth scope inserted, with the datasets whose i % 10 is 3. These have
// operator O3 (i % 5 is 3 as well) and two in seven have probe P1 or P2, so about 750 of 100,000
// fall into the three months.
DatasetQuery filterQuery()
{
    DatasetQuery q;
    q.scopeUuids = QStringList{uuidFor(1, 3)};
    q.startDate = DateTime(std::chrono::sys_days(std::chrono::year(2024) / 6 / 1).time_since_epoch());
    q.endDate = DateTime(std::chrono::sys_days(std::chrono::year(2024) / 9 / 1).time_since_epoch());
    q.attributes = AttributeFilter{{QStringLiteral("probe"), {QStringLiteral("P1"), QStringLiteral("P2")}},
                                   {QStringLiteral("operator"), {QStringLiteral("O3")}}};
    q.limit = 20;
    return q;
}

void BM_FreeTextPage_Dao(benchmark::State& state)
{
    auto& d = data();
    DatasetQuery q;
    q.searchQuery = kText;
    q.limit = 20;
    for (auto _ : state) {
        auto page = sondrix::testing::runTask(d.db->datasetDao().getDatasetScopeFileAttrs(q));
        benchmark::DoNotOptimize(page);
        // A page cut short, as a small dataset count can cause, would time less work than a full
        // one.
        if (page.size() != 20) {
            state.SkipWithError("short page");
        }
    }
}

void BM_FreeTextPage_Sqlite(benchmark::State& state)
{
    // Opened outside the loop: the first iteration prepares the statements, the later ones reuse
    // them.
    RawDb raw(data().path);
    for (auto _ : state) {
        // The two lookups the access object tries first (alt_uid, then full text), as it runs them.
        raw.run("SELECT * FROM datasets WHERE alt_uid = ? AND ranking >= ? ORDER BY collected DESC LIMIT ? OFFSET ?",
                {kText.toStdString(), sqlite3_int64(0), sqlite3_int64(20), sqlite3_int64(0)});
        const std::size_t n =
            rawPage(raw, "id IN (SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ?) AND ranking >= ?",
                    {kTextMatch, sqlite3_int64(0)});
        benchmark::DoNotOptimize(n);
    }
}

void BM_FilterPage_Dao(benchmark::State& state)
{
    auto& d = data();
    const DatasetQuery q = filterQuery();
    for (auto _ : state) {
        auto page = sondrix::testing::runTask(d.db->datasetDao().getDatasetScopeFileAttrs(q));
        benchmark::DoNotOptimize(page);
        if (page.size() != 20) {
            state.SkipWithError("short page");
        }
    }
}

void BM_FilterPage_Sqlite(benchmark::State& state)
{
    RawDb raw(data().path);
    const std::string scope = uuidToStored(uuidFor(1, 3)).toStdString();
    const DatasetQuery q = filterQuery();
    const std::string start = dateTimeToStored(*q.startDate).toStdString();
    const std::string end = dateTimeToStored(*q.endDate).toStdString();
    for (auto _ : state) {
        // Values follow the order of the ? marks: four here, seven for kAttributeFilter (the scope
        // a second time), then the limit and offset that rawPage appends, 13 in all.
        Params params{scope, start, end, sqlite3_int64(0)};
        for (auto& p : attributeFilterParams(scope)) {
            params.push_back(p);
        }
        const std::size_t n =
            rawPage(raw,
                    "scope_id IN (SELECT id FROM scopes WHERE uuid IN (?)) AND collected > ? AND collected < ? AND "
                    "ranking >= ? AND " +
                        kAttributeFilter,
                    params);
        benchmark::DoNotOptimize(n);
    }
}

// Wall time, because the CPU time of the calling thread would miss the worker thread's share.
// UseRealTime also adds the "/real_time" suffix that the names in main rely on.
BENCHMARK(BM_FreeTextPage_Dao)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FreeTextPage_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FilterPage_Dao)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FilterPage_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Reads the arguments before Initialize, which takes the flags it knows out of argv.
    const bool console = consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter reporter({{"BM_FreeTextPage (access object vs sqlite3 directly)", "BM_FreeTextPage_Dao/real_time",
                             "BM_FreeTextPage_Sqlite/real_time", 1.05},
                            {"BM_FilterPage (access object vs sqlite3 directly)", "BM_FilterPage_Dao/real_time",
                             "BM_FilterPage_Sqlite/real_time", 1.05}});
    if (console) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    // The connection closes before its file is deleted. A database given by
    // SONDRIX_BENCH_LOCALDB_FILE lies outside dir and stays.
    data().db.reset();
    data().dir.remove();  // the filled database is 88 MB; a benchmark leaves nothing behind
    return 0;
}
