/*
 * Fills a database with rows computed from a running index, so a given count yields the same rows
 * each time, and replays page queries on it through the plain sqlite3 API. insertBenchDatasets
 * writes scopes, attribute pairs, datasets, links and files in one transaction; it needs the
 * tables to exist and be empty, because it calculates scope and attribute ids instead of reading
 * them back. uuidFor lets a query name a row the load has written. On the reading side, rawPage
 * builds the statements of one page and RawDb runs them, keeping each prepared statement for the
 * next call with the same text.
 */
#pragma once
// Local datasets (100,000 unless SONDRIX_BENCH_LOCALDB_DATASETS names another count) in 10 scopes, each with
// three attribute pairs and two files, collected over the same year whatever their count, written straight
// into a database file whose schema exists already; and the same statements the access objects run, straight
// through sqlite3, for side-by-side timings.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "localdb/encodings.h"

namespace sondrix::bench {

using localdb::DateTime;
using localdb::dateTimeToStored;
using localdb::uuidToStored;

constexpr int kScopes = 10;

// atoi yields 0 for text that does not start with a number, so "abc", "0" and "-5" all fall back
// to 100,000.
inline int benchDatasetCount()
{
    const char* given = std::getenv("SONDRIX_BENCH_LOCALDB_DATASETS");
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : 100'000;
}

// The kinds in use are 1 for scopes, 2 for datasets and 3 for files, so equal numbers of different
// kinds do not collide. n is written in decimal and padded to 12 digits: 3 ends the uuid in
// 000000000003. With a one-digit kind the result has 32 characters.
inline QString uuidFor(int kind, int n)
{
    return QStringLiteral("%1c9e7a528b3d4f60a2e1%2").arg(kind).arg(n, 12, 10, QLatin1Char('0'));
}

// The dataset names index this table modulo 20, its length: a shorter list would be read past its
// end, and words added after the twentieth stay unused until both moduli change.
inline const char* kWords[] = {"cold", "warm",  "run",    "scan",   "sweep",  "noise", "gate",
                               "bias", "field", "magnet", "probe",  "sample", "qubit", "spectrum",
                               "ramp", "trace", "calib",  "fridge", "pulse",  "drift"};

// Accepts the success codes of exec and prepare (OK) as well as of step (ROW, DONE). Aborting
// inside the load leaves its transaction uncommitted, so SQLite discards the rows written so far.
inline void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Fills the (empty) database at `path`.
inline void insertBenchDatasets(const QString& path)
{
    sqlite3* raw = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &raw), raw);
    // Another connection may hold a lock on the file; wait up to 10 seconds for it before failing.
    sqlite3_busy_timeout(raw, 10000);
    // One transaction for the whole load. Otherwise each of some 600,000 inserts would be a commit
    // of its own, with its own disk writes.
    check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw);
    // Counted from 0 for the uuid, while the ids start at 1: uuidFor(1, 3) belongs to scope id 4.
    for (int s = 0; s < kScopes; ++s) {
        const std::string sql = "INSERT INTO scopes (uuid, created, modified, name, description, archived) VALUES ('" +
                                uuidFor(1, s).toStdString() +
                                "', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 'scope', '', 0)";
        check(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), raw);
    }
    // Attribute pairs: sample S0..S99, probe P0..P9, operator O0..O4, per scope.
    sqlite3_stmt* attr = nullptr;
    check(
        sqlite3_prepare_v2(raw, "INSERT INTO dataset_attr (key, value, scope_id) VALUES (?, ?, ?)", -1, &attr, nullptr),
        raw);
    // attrId below depends on the order and the counts of these keys: 100 + 10 + 5 = 115 pairs per
    // scope.
    const std::pair<const char*, int> keys[] = {{"sample", 100}, {"probe", 10}, {"operator", 5}};
    for (int s = 1; s <= kScopes; ++s) {
        for (const auto& [key, n] : keys) {
            for (int v = 0; v < n; ++v) {
                const std::string value = std::string(1, char(std::toupper(key[0]))) + std::to_string(v);
                // The key is a string literal and can be bound without a copy; value dies at the
                // end of each pass, so SQLite has to copy it.
                sqlite3_bind_text(attr, 1, key, -1, SQLITE_STATIC);
                sqlite3_bind_text(attr, 2, value.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(attr, 3, s);
                check(sqlite3_step(attr), raw);
                sqlite3_reset(attr);
            }
        }
    }
    sqlite3_finalize(attr);
    // Recomputes the id a pair received in the loop above, given an empty table numbered from 1
    // without gaps. Scope 4, probe P2: 3 * 115 + 100 + 2 + 1 = 448.
    auto attrId = [](int scope, int keyIndex, int value) {
        return (scope - 1) * 115 + (keyIndex == 0 ? 0 : keyIndex == 1 ? 100 : 110) + value + 1;
    };
    sqlite3_stmt *ds = nullptr, *link = nullptr, *file = nullptr;
    // Literals fill the columns that are alike in all rows, so parameter 7 is search_helper, the
    // tenth column. Ranking 0 lets each row pass the queries' "ranking >= 0".
    check(sqlite3_prepare_v2(raw,
                             "INSERT INTO datasets (uuid, collected, created, modified, name, scope_id, creator, "
                             "description, keywords, search_helper, ranking, synchronized) VALUES (?, ?, ?, ?, ?, "
                             "?, 'bench', NULL, '[]', ?, 0, 1)",
                             -1, &ds, nullptr),
          raw);
    // No column names, so the values go in table order: dataset id, then attribute id.
    check(sqlite3_prepare_v2(raw, "INSERT INTO ds_attr_link VALUES (?, ?)", -1, &link, nullptr), raw);
    check(sqlite3_prepare_v2(raw,
                             "INSERT INTO files (name, filename, uuid, version_id, creator, type, scope_id, "
                             "dataset_id, collected, created, modified, size, status, synchronized) VALUES (?, ?, "
                             "?, 1, 'bench', 'HDF5', ?, ?, ?, ?, ?, 1000, 'complete', 1)",
                             -1, &file, nullptr),
          raw);
    const int count = benchDatasetCount();
    // 100,000 datasets are five minutes apart; any count spans the same year, so a date filter keeps its share.
    const std::chrono::microseconds spacing(std::int64_t(5) * 60'000'000 * 100'000 / count);
    // Rows run from the newest to the oldest. With 1,000 datasets the spacing is 500 minutes
    // instead of 5, and both counts cover 500,000 minutes, about 347 days.
    for (int i = 0; i < count; ++i) {
        const int scope = i % kScopes + 1;
        // Dividing by kScopes first gives each scope all 100 samples; i % 100 alone would tie ten
        // of them to each scope. The operator is tied that way, as 5 divides 10. Example: i = 123
        // is scope 4, sample S12, probe P4, operator O3, named "scan gate 123".
        const int sample = (i / kScopes) % 100, probe = i % 7, op = i % 5;
        // Back from 2024-12-31.
        const DateTime collected =
            DateTime(std::chrono::sys_days(std::chrono::year(2024) / 12 / 31).time_since_epoch()) - spacing * i;
        const std::string when = dateTimeToStored(collected).toStdString();
        const std::string name = std::string(kWords[i % 20]) + " " + kWords[(i / 20) % 20] + " " + std::to_string(i);
        // Repeats as search text the attributes linked and the two files inserted below; keep them
        // in step.
        const std::string helper = name + " sample S" + std::to_string(sample) + " probe P" + std::to_string(probe) +
                                   " operator O" + std::to_string(op) + " trace h5 overview json";
        const std::string uuid = uuidToStored(uuidFor(2, i)).toStdString();
        sqlite3_bind_text(ds, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        for (int c = 2; c <= 4; ++c) {
            sqlite3_bind_text(ds, c, when.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(ds, 5, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ds, 6, scope);
        sqlite3_bind_text(ds, 7, helper.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(ds), raw);
        sqlite3_reset(ds);
        // Read at once, since later inserts on this connection replace the value.
        const qint64 id = sqlite3_last_insert_rowid(raw);
        for (int a : {attrId(scope, 0, sample), attrId(scope, 1, probe), attrId(scope, 2, op)}) {
            sqlite3_bind_int64(link, 1, id);
            sqlite3_bind_int(link, 2, a);
            check(sqlite3_step(link), raw);
            sqlite3_reset(link);
        }
        for (int f = 0; f < 2; ++f) {
            // Two numbers per dataset keep the file uuids distinct: dataset 5 takes 10 and 11.
            const std::string fuuid = uuidToStored(uuidFor(3, i * 2 + f)).toStdString();
            sqlite3_bind_text(file, 1, f ? "overview" : "trace", -1, SQLITE_STATIC);
            sqlite3_bind_text(file, 2, f ? "overview.json" : "trace.h5", -1, SQLITE_STATIC);
            sqlite3_bind_text(file, 3, fuuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(file, 4, scope);
            sqlite3_bind_int64(file, 5, id);
            for (int c = 6; c <= 8; ++c) {
                sqlite3_bind_text(file, c, when.c_str(), -1, SQLITE_TRANSIENT);
            }
            check(sqlite3_step(file), raw);
            sqlite3_reset(file);
        }
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(ds);
    sqlite3_finalize(link);
    sqlite3_finalize(file);
    check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw);
    sqlite3_close(raw);
}

// --- the same statements, straight through sqlite3 ---

struct RawRow {
    // Columns are split by the type of each value, so an index here is not a column number:
    // ints[0] is the first integer of the row. NULL lands in texts as an empty string.
    std::vector<std::string> texts;
    std::vector<sqlite3_int64> ints;
};

class RawDb {
public:
    explicit RawDb(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &db_);
        sqlite3_busy_timeout(db_, 10000);
    }
    ~RawDb()
    {
        for (auto& [sql, stmt] : cache_) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }
    // Binds (ints or texts), steps, copies every column; returns the rows.
    std::vector<RawRow> run(const std::string& sql, const std::vector<std::variant<sqlite3_int64, std::string>>& params)
    {
        // A text not seen before adds a null entry, which the prepare below fills through this
        // reference; later calls find the statement ready.
        sqlite3_stmt*& stmt = cache_[sql];
        if (!stmt) {
            check(sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), db_);
        }
        // SQLite numbers parameters from 1, the vector from 0.
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<sqlite3_int64>(&params[i])) {
                sqlite3_bind_int64(stmt, int(i) + 1, *n);
            } else {
                const auto& s = std::get<std::string>(params[i]);
                sqlite3_bind_text(stmt, int(i) + 1, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
            }
        }
        std::vector<RawRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            RawRow r;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The type is asked before the text is fetched, because sqlite3_column_text may
                // convert the value, after which its type is undefined.
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
                    r.ints.push_back(sqlite3_column_int64(stmt, c));
                } else {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    r.texts.emplace_back(t ? t : "");
                }
            }
            rows.push_back(std::move(r));
        }
        // Ends the read and frees the statement for new values. The rows are copies by now, as
        // SQLite's column pointers do not outlive the next step or reset.
        sqlite3_reset(stmt);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
};

using Params = std::vector<std::variant<sqlite3_int64, std::string>>;

// The attribute filter the access object builds for one scope and two keys (probe P1 or P2, operator O3);
// its parameters: the scope's uuid, then attributeFilterParams.
inline const std::string kAttributeFilter =
    "id IN (SELECT ds_attr_link.dataset_id FROM ds_attr_link WHERE ds_attr_link.dataset_attr_id IN (SELECT "
    "dataset_attr.id FROM dataset_attr WHERE dataset_attr.scope_id IN (SELECT id FROM scopes WHERE uuid IN (?)) AND "
    "((dataset_attr.\"key\" = ? AND dataset_attr.value IN (?, ?)) OR (dataset_attr.\"key\" = ? AND "
    "dataset_attr.value IN (?)))) GROUP BY ds_attr_link.dataset_id HAVING COUNT(DISTINCT (SELECT "
    "dataset_attr.\"key\" FROM dataset_attr WHERE dataset_attr.id = ds_attr_link.dataset_attr_id)) >= ?)";

// The final 2 is the number of distinct keys a dataset must match. It turns the OR between the
// keys into an AND: probe P1 with operator O2 matches one key only and drops out.
inline Params attributeFilterParams(const std::string& scope)
{
    return {scope,
            std::string("probe"),
            std::string("P1"),
            std::string("P2"),
            std::string("operator"),
            std::string("O3"),
            sqlite3_int64(2)};
}

// The page query followed by the three gathering queries of one page.
inline std::size_t rawPage(RawDb& raw, const std::string& where, Params params, sqlite3_int64 offset = 0)
{
    // params is this function's own copy, so the caller's list does not grow. Limit and offset
    // come last because their ? marks end the statement.
    params.emplace_back(sqlite3_int64(20));
    params.emplace_back(offset);
    const auto page =
        raw.run("SELECT * FROM datasets WHERE " + where + " ORDER BY collected DESC LIMIT ? OFFSET ?", params);
    // Without rows there are no ids to put into the IN lists of the gathering queries.
    if (page.empty()) {
        return 0;
    }
    std::string ids, scopes;
    Params idParams, scopeParams;
    std::vector<sqlite3_int64> seenScopes;
    for (const RawRow& r : page) {
        // Takes the first integer of a row as the dataset's id and the second as its scope's id,
        // so this depends on the column order of the datasets table.
        idParams.emplace_back(r.ints[0]);
        ids += ids.empty() ? "?" : ", ?";
        const sqlite3_int64 scope = r.ints[1];
        // Each scope is asked for once: 20 rows of one scope give a single ? here, but 20 in ids.
        if (std::find(seenScopes.begin(), seenScopes.end(), scope) == seenScopes.end()) {
            seenScopes.push_back(scope);
            scopeParams.emplace_back(scope);
            scopes += scopes.empty() ? "?" : ", ?";
        }
    }
    raw.run("SELECT * FROM scopes WHERE id IN (" + scopes + ")", scopeParams);
    const auto files = raw.run("SELECT * FROM files WHERE dataset_id IN (" + ids + ") ORDER BY id", idParams);
    const auto attrs = raw.run(
        "SELECT * FROM ds_attr_link INNER JOIN dataset_attr ON dataset_attr.id = ds_attr_link.dataset_attr_id WHERE "
        "ds_attr_link.dataset_id IN (" +
            ids + ")",
        idParams);
    // A full page of fixture rows gives 20 datasets + 40 files + 60 attributes = 120; the scopes
    // are fetched but not counted.
    return page.size() + files.size() + attrs.size();
}

}  // namespace sondrix::bench
