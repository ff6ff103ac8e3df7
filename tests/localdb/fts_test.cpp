/*
 * Turns dataset fields into plain search words, turns typed text into an FTS5 MATCH expression,
 * and checks the index that brings the two together. The FtsText cases call the text functions
 * directly and need no database. The FtsTest cases store a dataset with a chosen search text,
 * translate a typed query and run it against the real index on the worker. The last three change
 * the schema over a raw connection between two openings, to see when the index is created, left
 * alone or given up.
 */
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/dataset_dao.h"
#include "localdb/fts.h"
#include "localdb/table_ops.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

TEST(FtsText, Cleaning)
{
    // Each pair is input and expected text. Runs of punctuation and white space shrink to one
    // space and the ends are trimmed, so "T=4.2 K" gives "T 4 2 K". A letter followed by a
    // separate combining mark disappears together with the mark, which is why the fifth input
    // keeps only its second syllable, while the precomposed letter stays.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Cold-run #3: T=4.2 K"), QStringLiteral("Cold run 3 T 4 2 K")},
        {QStringLiteral("!?.,;"), QString()},
        {QStringLiteral("  Grüße\tans  Müller "), QStringLiteral("Grüße ans Müller")},
        {QStringLiteral("Ωmega 😀 x"), QStringLiteral("Ωmega x")},       // emoji: outside the BMP
        {QStringLiteral("e\u0301t\u00e9"), QStringLiteral("t\u00e9")},  // letter with a separate combining mark
        {QStringLiteral("\u0663\u0664 12"), QStringLiteral("12")},      // digits of other scripts
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(formatStringFts(in), out);
    }
}

TEST(FtsText, SearchHelperComposition)
{
    // The expected text fixes the order: name, description, keywords, each attribute as key then
    // value, then the files. A file name that begins with the file's own name already contains it,
    // so "run-a" and "run-a.hdf5" add only "run a hdf5". The second file shares nothing, so both
    // parts appear, filename first: "scan json overview".
    DatasetsCompanion d;
    d.name = QStringLiteral("Run 7");
    d.description = QStringLiteral("cool-down");
    d.keywords = QStringList{QStringLiteral("he3"), QStringLiteral("fridge")};
    const AttributeMap attrs{{QStringLiteral("sample"), QStringLiteral("S-1")}};
    FilesCompanion prefixed, other;
    prefixed.name = QStringLiteral("run-a");
    prefixed.filename = QStringLiteral("run-a.hdf5");
    other.name = QStringLiteral("overview");
    other.filename = QStringLiteral("scan.json");
    EXPECT_EQ(generateSearchHelper(attrs, d, {prefixed, other}),
              QStringLiteral("Run 7 cool down he3 fridge sample S 1 run a hdf5 scan json overview"));

    // A description that is present but null adds no word and no extra space.
    d.description = std::optional<QString>();
    EXPECT_EQ(generateSearchHelper({}, d, {}), QStringLiteral("Run 7 he3 fridge"));
    EXPECT_THROW(generateSearchHelper({}, DatasetsCompanion{}, {}), LocalDbError);
    // The filename alone is not enough: a file companion whose name is absent is refused with an
    // error, not skipped.
    FilesCompanion noName;
    noName.filename = QStringLiteral("x");
    EXPECT_THROW(generateSearchHelper({}, d, {noName}), LocalDbError);
}

TEST(FtsText, QueryTexts)
{
    // An empty optional means that no searchable word is left, so there is nothing to match.
    // Otherwise each term becomes a prefix search, and a term that cleaning splits becomes a
    // quoted phrase: foo-bar gives "foo bar"*. Only spaces part terms, so a tab stays inside one.
    // An unclosed quote opens a phrase after an earlier term, but at the very start it is dropped.
    // FTS5 operators are upper case, so "and" needs no quotes while "AND" does.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"temp", "temp*"},
        {"temp  sensor", "temp* sensor*"},
        {"foo-bar", R"("foo bar"*)"},
        {R"("cold run" 42)", R"("cold run"* 42*)"},
        {R"(a "b c" d)", R"(a* "b c"* d*)"},
        {R"(x "open phrase)", R"(x* "open phrase"*)"},
        {R"("open phrase)", "open* phrase*"},
        {R"(a "b" "c d)", R"(a* "b c d"*)"},
        {R"("")", std::nullopt},
        {"!!!", std::nullopt},
        {"a\tb", R"("a b"*)"},
        // Operator words are searched as words.
        {"salt AND pepper", R"(salt* "AND"* pepper*)"},
        {"NOT OR NEAR", R"("NOT"* "OR"* "NEAR"*)"},
        {"and or not", "and* or* not*"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        const auto got = formatSearchQueryForSqlite(QString::fromUtf8(in));
        if (out) {
            // ASSERT leaves the test here, before the next line could read an empty optional.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, QString::fromUtf8(*out));
        } else {
            EXPECT_FALSE(got.has_value()) << got->toStdString();
        }
    }
}

class FtsTest : public DbTest {
protected:
    // Stores the search text exactly as given instead of composing it from the other fields, so a
    // test decides which words are indexed. Datasets added by repeated calls share one scope, as
    // the scope is looked up by its uuid before it is created.
    qint64 addDataset(const QString& uuid, const QString& helper)
    {
        return onWorker<qint64>([=](SqlConnection& c) {
            const qint64 scope = ops::getOrCreateScope(c, scopeCompanion(uuidN(900)));
            auto d = datasetCompanion(uuid, scope, QStringLiteral("n"));
            d.searchHelper = helper;
            return ops::createDataset(c, d);
        });
    }
    // Takes the text as a user would type it and returns the ids of matching datasets in ascending
    // order, so results compare directly with a literal list. An error raised by the MATCH reaches
    // the caller as an exception.
    std::vector<qint64> match(const QString& typed)
    {
        return onWorker<std::vector<qint64>>([typed](SqlConnection& c) {
            std::vector<qint64> ids;
            const auto q = formatSearchQueryForSqlite(typed);
            // Text without any searchable word gives an empty result and no statement is run.
            if (!q) {
                return ids;
            }
            const SqlResult r = c.select(
                QStringLiteral("SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ? ORDER BY rowid"), {*q});
            for (std::size_t i = 0; i < r.size(); ++i) {
                ids.push_back(std::get<qint64>(r.at(i, 0)));
            }
            return ids;
        });
    }
};

TEST_F(FtsTest, TriggersKeepTheIndexInStep)
{
    const qint64 a = addDataset(uuidN(1), QStringLiteral("Cold run sensor"));
    const qint64 b = addDataset(uuidN(2), QStringLiteral("warm calibration"));
    EXPECT_EQ(match(QStringLiteral("col")), std::vector<qint64>{a});
    // The unclosed quote stands at the start, so this becomes cold* ru* and not a phrase. Terms
    // side by side must all be found, and letter case plays no part.
    EXPECT_EQ(match(QStringLiteral("\"cold ru")), std::vector<qint64>{a});
    EXPECT_EQ(match(QStringLiteral("warm cal")), std::vector<qint64>{b});

    // These writes bypass the program's own connection and code. The index still follows, because
    // the triggers are stored in the database file and fire for whichever connection writes.
    RawDb agent(dbPath());
    agent.mustExec(QStringLiteral("UPDATE datasets SET search_helper = 'hot run' WHERE id = %1").arg(a));
    // The new words alone would not prove the update: the old ones must also be gone from the
    // index.
    EXPECT_TRUE(match(QStringLiteral("cold")).empty());
    EXPECT_EQ(match(QStringLiteral("hot")), std::vector<qint64>{a});
    // An update of another column still replaces the entry.
    agent.mustExec(QStringLiteral("UPDATE datasets SET ranking = 1 WHERE id = %1").arg(a));
    EXPECT_EQ(match(QStringLiteral("hot")), std::vector<qint64>{a});
    agent.mustExec(QStringLiteral("DELETE FROM datasets WHERE id = %1").arg(b));
    EXPECT_TRUE(match(QStringLiteral("warm")).empty());
}

TEST_F(FtsTest, NoTypedTextMakesTheMatchFail)
{
    // The row contains the operator words themselves, so the final check can tell a search for the
    // word from a query that merely does not fail.
    addDataset(uuidN(1), QStringLiteral("AND OR NOT NEAR plain"));
    // Operators without operands, lone brackets and quotes, column filters and other FTS5 syntax.
    // Passed to MATCH unchanged, many of these would be syntax errors.
    const char* nasty[] = {"AND",   "OR",      "NOT",           "NEAR", "NEAR(",  "a OR", "(x", "x)",
                           "*",     "^a",      "a:b",           "\"",   "\"\"\"", "-x",   "+",  "{a b}",
                           "a NOT", "col:val", "x \" AND \" y", "\\",   "'",      "%_"};
    for (const char* text : nasty) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(match(QString::fromUtf8(text)));
    }
    EXPECT_EQ(match(QStringLiteral("AND")).size(), 1u);
}

TEST_F(FtsTest, ExistingIndexIsNotRecreatedAtOpening)
{
    open();
    reopen();
    // Only one trigger is removed and the index table stays. The next opening then takes the index
    // as existing and does not restore the trigger.
    RawDb(dbPath()).mustExec(QStringLiteral("DROP TRIGGER datasets_ai"));
    open();
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'datasets_ai'")),
              QStringLiteral("0"));
}

TEST_F(FtsTest, MissingIndexIsCreatedAndRebuiltAtOpening)
{
    const qint64 a = addDataset(uuidN(1), QStringLiteral("kept text"));
    reopen();
    RawDb(dbPath()).mustExec(
        QStringLiteral("DROP TRIGGER datasets_ai; DROP TRIGGER datasets_au; DROP TRIGGER "
                       "datasets_ad; DROP TABLE datasets_fts;"));
    // No explicit open() is needed, since the first statement opens the file. The row was written
    // before the index was dropped and no trigger has fired since, so a hit proves that the new
    // index was filled from the stored rows.
    EXPECT_EQ(match(QStringLiteral("kept")), std::vector<qint64>{a});
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral(
                  "SELECT count(*) FROM sqlite_master WHERE name IN ('datasets_ai', 'datasets_au', 'datasets_ad')")),
              QStringLiteral("3"));
}

TEST_F(FtsTest, AnIndexThatCannotBeMadeWhollyIsNotMadeAtAll)
{
    const qint64 a = addDataset(uuidN(1), QStringLiteral("kept text"));
    reopen();
    RawDb raw(dbPath());
    raw.mustExec(
        QStringLiteral("DROP TRIGGER datasets_ai; DROP TRIGGER datasets_au; DROP TRIGGER datasets_ad; "
                       "DROP TABLE datasets_fts;"));
    // The name of the last trigger is taken, so making the index fails partway.
    raw.mustExec(QStringLiteral("CREATE TRIGGER datasets_ad AFTER DELETE ON files BEGIN SELECT 1; END;"));
    EXPECT_ANY_THROW(open());
    // The objects made before the failing one must be undone with it. The name datasets_ad is left
    // out of the list because the blocking trigger still holds it.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('datasets_fts', "
                                       "'datasets_ai', 'datasets_au')")),
              QStringLiteral("0"));

    reopen();
    raw.mustExec(QStringLiteral("DROP TRIGGER datasets_ad"));
    EXPECT_EQ(match(QStringLiteral("kept")), std::vector<qint64>{a});
    // Restricting the count to triggers on datasets keeps one of the same name on another table
    // from passing as ours.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE tbl_name = 'datasets' AND name IN "
                                       "('datasets_ai', 'datasets_au', 'datasets_ad')")),
              QStringLiteral("3"));
}

}  // namespace
