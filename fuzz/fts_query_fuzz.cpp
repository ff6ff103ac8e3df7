// Typed search text through the FTS5 query builder, run against a real in-memory FTS5 table: whatever the
// text, the built query holds only the characters it promises and the MATCH never fails.
// The first byte picks how the rest becomes text: UTF-8 (as typed) or raw UTF-16 units (lone surrogates too).
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "localdb/fts.h"

namespace {

[[noreturn]] void fail(const char* what, const QString& text, const QString& query, const char* detail)
{
    std::fprintf(stderr, "%s\ntext:  %s\nquery: %s\n%s\n", what, text.toUtf8().constData(), query.toUtf8().constData(),
                 detail);
    std::abort();
}

sqlite3* database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK) {
            std::abort();
        }
        // The content table and index as the local database declares them.
        const char* setup =
            "CREATE TABLE datasets (id INTEGER PRIMARY KEY, search_helper TEXT);"
            "CREATE VIRTUAL TABLE datasets_fts USING fts5(\nsearch_helper,\ncontent='datasets',\n"
            "content_rowid='id',\n);"
            "INSERT INTO datasets(search_helper) VALUES ('Spectrum scan 12 detector AND NOT'),"
            " ('Überprüfung Probe ß 温度 測定'), ('NEAR field map 3 7');"
            "INSERT INTO datasets_fts(datasets_fts) VALUES('rebuild');";
        char* err = nullptr;
        if (sqlite3_exec(d, setup, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "setup: %s\n", err ? err : "?");
            std::abort();
        }
        return d;
    }();
    return db;
}

bool allowed(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.isLetter() || c == QLatin1Char(' ') ||
           c == QLatin1Char('"') || c == QLatin1Char('*');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);
    const QString text =
        (data[0] & 1) ? QString(reinterpret_cast<const QChar*>(rest), n / 2) : QString::fromUtf8(rest, n);
    const std::optional<QString> query = sondrix::localdb::formatSearchQueryForSqlite(text);
    if (!query) {
        return 0;
    }
    if (query->trimmed().isEmpty()) {
        fail("empty query returned", text, *query, "");
    }
    for (QChar c : *query) {
        if (!allowed(c)) {
            fail("query holds a character outside its alphabet", text, *query, "");
        }
    }

    sqlite3* db = database();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray q = query->toUtf8();
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ?", -1, &stmt, nullptr) !=
        SQLITE_OK) {
        fail("prepare failed", text, *query, sqlite3_errmsg(db));
    }
    sqlite3_bind_text(stmt, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QByteArray msg = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        fail("MATCH failed", text, *query, msg.constData());
    }
    sqlite3_finalize(stmt);
    return 0;
}
