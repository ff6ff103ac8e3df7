/*
 * Turns dataset fields into one line of cleaned text, indexes that text with FTS5, and turns typed
 * searches into MATCH expressions. Stored text and search words both pass through formatStringFts,
 * so the two sides agree on what separates words. The text lives in datasets.search_helper;
 * triggers carry later changes of it into the index, while a rebuild covers the rows already
 * there. That is why migrateToFst2 refills the column first and makes the index afterwards.
 */
#include "localdb/fts.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "localdb/console.h"
#include "localdb/errors.h"

namespace sondrix::localdb {

namespace {

bool isLetterOrDigit(const QString& cluster)
{
    // A grapheme of several UTF-16 units counts as a separator even if it is a letter: a
    // precomposed é is kept, but e followed by a combining accent becomes a space.
    if (cluster.size() != 1) {
        return false;
    }
    const QChar c = cluster[0];
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.isLetter();
}

const QString kFtsPresence =
    QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='datasets_fts'");

// With content='datasets' FTS5 keeps only the index and reads the text from datasets by id. It
// doesn't notice changes to that table, so the three triggers must report them.
const QString kCreateTable = QStringLiteral(
    "CREATE VIRTUAL TABLE datasets_fts USING fts5(\n"
    "search_helper,\n"
    "content='datasets',\n"
    "content_rowid='id',\n"
    ");");
const QString kCreateInsertTrigger = QStringLiteral(
    "CREATE TRIGGER datasets_ai AFTER INSERT ON datasets BEGIN\n"
    "INSERT INTO datasets_fts(rowid, search_helper)\n"
    "VALUES (new.id, new.search_helper);\n"
    "END;");
// The index can't look up what a row held before, so the 'delete' command has to be given the
// exact old text. It comes before the insert, otherwise the old words would still match the row.
const QString kCreateUpdateTrigger = QStringLiteral(
    "CREATE TRIGGER datasets_au AFTER UPDATE ON datasets BEGIN\n"
    "INSERT INTO datasets_fts(datasets_fts, rowid, search_helper)\n"
    "VALUES('delete', old.id, old.search_helper);\n"
    "INSERT INTO datasets_fts(rowid, search_helper)\n"
    "VALUES (new.id, new.search_helper);\n"
    "END;");
const QString kCreateDeleteTrigger = QStringLiteral(
    "CREATE TRIGGER datasets_ad AFTER DELETE ON datasets BEGIN\n"
    "INSERT INTO datasets_fts(datasets_fts, rowid, search_helper)\n"
    "VALUES('delete', old.id, old.search_helper);\n"
    "END;");

// Words FTS5 would read as operators; they are searched as words (quoted) instead.
bool isFtsOperator(const QString& word)
{
    // FTS5 knows its operators in upper case only, so the comparison is case-sensitive and a typed
    // "and" stays an ordinary word.
    return word == QLatin1String("AND") || word == QLatin1String("OR") || word == QLatin1String("NOT") ||
           word == QLatin1String("NEAR");
}

std::optional<QString> wordToken(const QString& piece)
{
    const QString clean = formatStringFts(piece);
    if (clean.isEmpty()) {
        return std::nullopt;
    }
    // Cleaning can split one typed piece: foo-bar becomes foo bar and is searched as "foo bar"*,
    // which keeps the words adjacent. Unquoted, they could match anywhere in the text.
    if (clean.contains(QLatin1Char(' ')) || isFtsOperator(clean)) {
        return QLatin1Char('"') + clean + QStringLiteral("\"*");
    }
    return clean + QLatin1Char('*');
}

std::optional<QString> phraseToken(const QString& text)
{
    const QString clean = formatStringFts(text);
    if (clean.isEmpty()) {
        return std::nullopt;
    }
    // The star after the closing quote makes the phrase's last word a prefix, so "blue sk"* also
    // finds blue sky.
    return QLatin1Char('"') + clean + QStringLiteral("\"*");
}

void addWords(QStringList& tokens, const QString& stretch)
{
    for (const QString& piece : stretch.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (auto t = wordToken(piece)) {
            tokens << *t;
        }
    }
}

void addPhrase(QStringList& tokens, const QString& text)
{
    if (auto t = phraseToken(text)) {
        tokens << *t;
    }
}

}  // namespace

QString formatStringFts(const QString& text)
{
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        const QString cluster = text.mid(start, end - start);
        out += isLetterOrDigit(cluster) ? cluster : QStringLiteral(" ");
        start = end;
    }
    return out.simplified();
}

std::optional<QString> formatSearchQueryForSqlite(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QStringList tokens;
    const qsizetype firstQuote = text.indexOf(QLatin1Char('"'));
    // An odd number of quotes means a phrase still being typed: red "blue sk gives red* "blue
    // sk"*. Everything after the first quote becomes one phrase, as cleaning turns further quotes
    // into spaces. Text that starts with a quote takes the other branch.
    if (text.count(QLatin1Char('"')) % 2 == 1 && firstQuote != 0) {
        addWords(tokens, text.left(firstQuote).trimmed());
        addPhrase(tokens, text.mid(firstQuote + 1).trimmed());
    } else {
        static const QRegularExpression phrase(QStringLiteral("\"([^\"]*)\""));
        auto it = phrase.globalMatch(text);
        if (!it.hasNext()) {
            addWords(tokens, trimmed);
        } else {
            qsizetype pos = 0;
            bool first = true;
            // Words between the phrases keep their place: red "blue sky" sea becomes red* "blue
            // sky"* sea*. An empty pair of quotes adds no token.
            while (it.hasNext()) {
                const auto m = it.next();
                if (!first || m.capturedStart() != 0) {
                    addWords(tokens, text.mid(pos, m.capturedStart() - pos));
                }
                first = false;
                addPhrase(tokens, m.captured(1));
                pos = m.capturedEnd();
            }
            addWords(tokens, text.mid(pos));
        }
    }
    // FTS5 reads tokens separated by spaces as an implicit AND, so a dataset has to match each of
    // them.
    const QString joined = tokens.join(QLatin1Char(' '));
    if (joined.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return joined;
}

QString generateSearchHelper(const AttributeMap& attributes, const DatasetsCompanion& dataset,
                             const std::vector<FilesCompanion>& files)
{
    if (!dataset.name.present()) {
        throw LocalDbError(QStringLiteral("A dataset's search text needs its name"));
    }
    QString text = QLatin1Char(' ') + dataset.name.value();
    if (dataset.description.present() && dataset.description.value()) {
        text += QLatin1Char(' ') + *dataset.description.value();
    }
    if (dataset.keywords.present()) {
        for (const QString& k : dataset.keywords.value()) {
            text += QLatin1Char(' ') + k;
        }
    }
    for (const auto& [key, value] : attributes) {
        text += QLatin1Char(' ') + key + QLatin1Char(' ') + value;
    }
    for (const FilesCompanion& f : files) {
        if (!f.name.present() || !f.filename.present()) {
            throw LocalDbError(QStringLiteral("A file's part of the search text needs its name and filename"));
        }
        text += QLatin1Char(' ') + f.filename.value();
        // A filename that starts with the name already covers it, since searches match prefixes:
        // scan with scan.dat adds only scan.dat. An empty name is skipped the same way.
        if (!f.filename.value().startsWith(f.name.value())) {
            text += QLatin1Char(' ') + f.name.value();
        }
    }
    return formatStringFts(text);
}

void createFtsTableIfNotExists(SqlConnection& conn)
{
    if (!conn.select(kFtsPresence).empty()) {
        return;
    }
    // All or nothing: the index's presence is what the next opening goes by, so an index without all its
    // triggers (a crash, a failed statement) would stay behind and silently drift from the datasets.
    Transaction tx(conn);
    conn.execute(kCreateTable);
    conn.execute(kCreateInsertTrigger);
    conn.execute(kCreateUpdateTrigger);
    conn.execute(kCreateDeleteTrigger);
    // The triggers see only later changes, so rows already in datasets enter the index through
    // this rebuild, which reads their current search_helper.
    conn.execute(QStringLiteral("INSERT INTO datasets_fts(datasets_fts) VALUES('rebuild');"));
    tx.commit();
}

void updateCurrentSearchHelper(SqlConnection& conn)
{
    const auto datasets = readRows<Dataset>(conn.select(QStringLiteral("SELECT * FROM datasets")));
    printLine(QStringLiteral("Updating search helpers for %1 datasets").arg(datasets.size()));
    // One transaction spans all datasets, so a failure at any of them, such as an error from
    // generateSearchHelper, leaves no mix of old and new helpers.
    Transaction tx(conn);
    for (const Dataset& d : datasets) {
        std::vector<FilesCompanion> files;
        for (const File& f :
             readRows<File>(conn.select(QStringLiteral("SELECT * FROM files WHERE dataset_id = ?"), {d.id}))) {
            files.push_back(f.toCompanion());
        }
        AttributeMap attrs;
        for (const DatasetAttr& a : readRows<DatasetAttr>(conn.select(
                 QStringLiteral("SELECT dataset_attr.* FROM ds_attr_link INNER JOIN dataset_attr ON dataset_attr.id "
                                "= ds_attr_link.dataset_attr_id WHERE ds_attr_link.dataset_id = ?"),
                 {d.id}))) {
            // If two linked attributes share a key, the row read later replaces the earlier value,
            // and only that one becomes searchable.
            attrs.set(a.key, a.value);
        }
        const QString helper = generateSearchHelper(attrs, d.toCompanion(), files);
        conn.execute(QStringLiteral("UPDATE datasets SET search_helper = ? WHERE id = ?"), {helper, d.id});
    }
    tx.commit();
}

void migrateToFst2(SqlConnection& conn)
{
    // This must come first because the rebuild below indexes whatever search_helper holds. It
    // commits on its own, so a later failure keeps the new texts; running it again just recomputes
    // them.
    updateCurrentSearchHelper(conn);
    // The old index goes only together with the new one's making.
    Transaction tx(conn);
    if (!conn.select(kFtsPresence).empty()) {
        // The triggers belong to datasets and would outlive the dropped index. Left behind, they
        // would make the CREATE TRIGGER statements fail.
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS datasets_ai"));
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS datasets_au"));
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS datasets_ad"));
        conn.execute(QStringLiteral("DROP TABLE datasets_fts"));
    }
    createFtsTableIfNotExists(conn);
    tx.commit();
}

}  // namespace sondrix::localdb
