/*
 * Runs the dataset queries against a small database that is filled anew for each test through the
 * same DAO that is then queried. The fixture stores five datasets and remembers the row id of each
 * under its test number, so expectations name numbers and are translated to ids just before
 * comparing. Most tests fill a DatasetQuery and compare the ids in the order returned, which
 * checks sorting along with filtering. The distinct-dates query takes its filters as separate
 * arguments and treats ranking differently: an exact value there, a lower limit in DatasetQuery.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/dataset_dao.h"
#include "localdb/errors.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Two scopes; five datasets with attributes and files:
//   1 "Cold run"     scope A, 2024-03-01, ranking 0,  alt_uid "ALT-1", sample=S1, probe=P1, 2 files
//   2 "Warm run"     scope A, 2024-03-02, ranking 1,  sample=S2
//   3 "Hidden scan"  scope A, 2024-03-03, ranking -1, sample=S1
//   4 "Other scope"  scope B, 2024-03-02, ranking 0,  sample=S1 (same pair, other scope)
//   5 "Cold storage" scope A, 2024-03-05 23:30, ranking 0
class DatasetQueriesTest : public DbTest {
protected:
    void SetUp() override
    {
        ids_[1] = store(1, scopeA(), QStringLiteral("Cold run"), at(2024, 3, 1, 10), 0, QStringLiteral("ALT-1"),
                        {{"sample", "S1"}, {"probe", "P1"}}, 2);
        ids_[2] = store(2, scopeA(), QStringLiteral("Warm run"), at(2024, 3, 2, 10), 1, {}, {{"sample", "S2"}}, 0);
        ids_[3] = store(3, scopeA(), QStringLiteral("Hidden scan"), at(2024, 3, 3, 10), -1, {}, {{"sample", "S1"}}, 0);
        ids_[4] = store(4, scopeB(), QStringLiteral("Other scope"), at(2024, 3, 2, 12), 0, {}, {{"sample", "S1"}}, 0);
        ids_[5] = store(5, scopeA(), QStringLiteral("Cold storage"), at(2024, 3, 5, 23, 30), 0, {}, {}, 0);
    }
    static QString scopeA() { return uuidN(100); }
    static QString scopeB() { return uuidN(200); }

    // Writes one dataset with its scope, attributes and files in a single DAO call and returns the
    // id that call yields. Passing the same scope uuid again puts several datasets into one scope.
    qint64 store(int n, const QString& scope, const QString& name, DateTime collected, qint64 ranking,
                 const QString& altUid, std::vector<std::pair<const char*, const char*>> attrs, int files)
    {
        DatasetScopeFileAttrCompanion b;
        b.scope = scopeCompanion(scope);
        b.dataset = datasetCompanion(uuidN(n), 0, name, collected);
        // Scope id and search text are left out on purpose: the DAO has to work them out from the
        // rest of the bundle, and the first test checks the outcome.
        b.dataset.scopeId = ColumnValue<qint64>::absent();
        b.dataset.searchHelper = ColumnValue<QString>::absent();
        b.dataset.ranking = ranking;
        if (!altUid.isEmpty()) {
            b.dataset.altUid = altUid;
        }
        for (const auto& [k, v] : attrs) {
            DatasetAttrsCompanion a;
            a.key = QString::fromLatin1(k);
            a.value = QString::fromLatin1(v);
            b.datasetAttrs.push_back(a);
        }
        for (int i = 0; i < files; ++i) {
            // File uuids are numbered from n * 10, so dataset 1 gets 10 and 11, clear of the
            // dataset numbers 1 to 5 and the scope numbers 100 and 200. More than ten files would
            // run into the next dataset's range.
            b.files.push_back(fileCompanion(uuidN(n * 10 + i), 1, 0, 0, QStringLiteral("f%1").arg(i),
                                            QStringLiteral("f%1.h5").arg(i)));
        }
        return runTask(db().datasetDao().addDatasetScopeFilesDIDs(b));
    }

    // Keeps the order of the result, so a comparison with a vector fails on wrong sorting too.
    std::vector<qint64> list(DatasetQuery q)
    {
        std::vector<qint64> out;
        for (const auto& d : runTask(db().datasetDao().getDatasetScopeFileAttrs(q))) {
            out.push_back(d.dataset.id);
        }
        return out;
    }
    // at() throws for a number that was never stored, where operator[] would quietly add an id of
    // 0.
    qint64 id(int n) const { return ids_.at(n); }

    std::map<int, qint64> ids_;
};

TEST_F(DatasetQueriesTest, BundlesCarryScopeFilesAndAttributes)
{
    DatasetQuery q;
    q.uuid = uuidN(1);
    const auto found = runTask(db().datasetDao().getDatasetScopeFileAttrs(q));
    ASSERT_EQ(found.size(), 1u);
    const auto& d = found[0];
    EXPECT_EQ(d.dataset.name, QStringLiteral("Cold run"));
    EXPECT_EQ(d.dataset.uuid, uuidN(1));
    EXPECT_EQ(d.scope.uuid, scopeA());
    ASSERT_EQ(d.files.size(), 2u);
    EXPECT_EQ(d.files[0].datasetId, d.dataset.id);
    EXPECT_EQ(d.files[0].scopeId, d.scope.id);
    EXPECT_EQ(d.datasetAttrs, (AttributeMap{{QStringLiteral("sample"), QStringLiteral("S1")},
                                            {QStringLiteral("probe"), QStringLiteral("P1")}}));
    // The search text is the name, then each key with its value, then the file names with the dot
    // turned into a space: "f0.h5" becomes "f0 h5".
    EXPECT_EQ(d.dataset.searchHelper, QStringLiteral("Cold run sample S1 probe P1 f0 h5 f1 h5"));
    EXPECT_TRUE(d.toString().startsWith(QStringLiteral("DatasetScopeFileAttr(\n\tdataset: Dataset(")));
}

TEST_F(DatasetQueriesTest, Filters)
{
    // Each case changes only the fields it names, so the default lower limit of 0 keeps dataset 3
    // out unless the case lowers it.
    const auto q = [](auto fill) {
        DatasetQuery query;
        fill(query);
        return query;
    };
    struct Case {
        const char* what;
        DatasetQuery query;
        std::vector<int> expected;  // dataset numbers, newest first
    };
    // A scope list left unset admits both scopes, while an empty one admits none. In the full-text
    // cases every word has to match: "col" finds datasets 5 and 1, but "cold ru" drops 5, which
    // has no word starting with "ru".
    const Case cases[] = {
        {"default: ranking >= 0, newest first", {}, {5, 4, 2, 1}},
        {"ranking -1 included", q([](DatasetQuery& x) { x.minRanking = -1; }), {5, 3, 4, 2, 1}},
        {"favourites", q([](DatasetQuery& x) { x.minRanking = 1; }), {2}},
        {"hidden one by uuid alone", q([](DatasetQuery& x) { x.uuid = uuidN(3); }), {}},
        {"scope A", q([](DatasetQuery& x) { x.scopeUuids = QStringList{scopeA()}; }), {5, 2, 1}},
        {"no scope", q([](DatasetQuery& x) { x.scopeUuids = QStringList{}; }), {}},
        {"dates exclusive",
         q([](DatasetQuery& x) {
             // The limits are exactly the times of datasets 1 and 5, so both drop out; 3 lies
             // between them but is hidden by its ranking.
             x.startDate = at(2024, 3, 1, 10);
             x.endDate = at(2024, 3, 5, 23, 30);
         }),
         {4, 2}},
        {"attribute",
         q([](DatasetQuery& x) {
             // Datasets 1, 3 and 4 carry this pair; 3 is hidden, which leaves 4 and 1.
             x.attributes = AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("S1")}}};
         }),
         {4, 1}},
        {"attribute in scope A",
         q([](DatasetQuery& x) {
             // Values of one key are alternatives: S1 brings in 1 and S2 brings in 2, while the
             // scope removes 4.
             x.scopeUuids = QStringList{scopeA()};
             x.attributes = AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("S1"), QStringLiteral("S2")}}};
         }),
         {2, 1}},
        {"two keys",
         q([](DatasetQuery& x) {
             // Different keys must all match, and only dataset 1 has a probe.
             x.attributes = AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("S1")}},
                                            {QStringLiteral("probe"), {QStringLiteral("P1")}}};
         }),
         {1}},
        {"key without values",
         q([](DatasetQuery& x) {
             x.attributes = AttributeFilter{{QStringLiteral("sample"), {}}};
         }),
         {}},
        {"values are case-sensitive",
         q([](DatasetQuery& x) {
             x.attributes = AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("s1")}}};
         }),
         {}},
        {"full text prefix", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("col"); }), {5, 1}},
        {"full text two words", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("cold ru"); }), {1}},
        {"full text file name", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("f1"); }), {1}},
        {"blank text is no filter", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("   "); }), {5, 4, 2, 1}},
        {"punctuation only is no filter",
         q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("!!!"); }),
         {5, 4, 2, 1}},
        {"uuid text", q([](DatasetQuery& x) { x.searchQuery = uuidN(2).toUpper(); }), {2}},
        {"uuid text without dashes",
         q([](DatasetQuery& x) { x.searchQuery = QString(uuidN(4)).remove(QLatin1Char('-')); }),
         {4}},
        {"alt uid", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("ALT-1"); }), {1}},
        {"alt uid is not trimmed", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral(" ALT-1"); }), {}},
        {"operator word", q([](DatasetQuery& x) { x.searchQuery = QStringLiteral("Cold AND"); }), {}},
        {"paging",
         q([](DatasetQuery& x) {
             // From the default order 5, 4, 2, 1 the offset skips 5 and the limit takes the next
             // two.
             x.limit = 2;
             x.offset = 1;
         }),
         {4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<qint64> expected;
        for (int n : c.expected) {
            expected.push_back(id(n));
        }
        EXPECT_EQ(list(c.query), expected);
    }
}

TEST_F(DatasetQueriesTest, UuidSearchExcludedByOtherFiltersFallsBackToFullText)
{
    DatasetQuery q;
    q.searchQuery = uuidN(3);  // ranked -1: the uuid lookup finds nothing, the full-text query neither
    EXPECT_TRUE(list(q).empty());
    q.minRanking = -1;
    EXPECT_EQ(list(q), std::vector<qint64>{id(3)});
}

TEST_F(DatasetQueriesTest, AttributeFilterCountsDistinctKeys)
{
    // Another program linked dataset 2 to two values of "sample"; it still lacks "probe".
    RawDb agent(dbPath());
    // Written by raw SQL because dataset 2 needs two values under one key. The inner select picks
    // the S1 row of the dataset's own scope, as scope B has an S1 of its own. Counting matched
    // links would now give 2 for dataset 2, as many as the filter has keys; counting distinct keys
    // gives 1 and rejects it.
    agent.mustExec(QStringLiteral("INSERT INTO ds_attr_link (dataset_id, dataset_attr_id) SELECT %1, id FROM "
                                  "dataset_attr WHERE key = 'sample' AND value = 'S1' AND scope_id = (SELECT "
                                  "scope_id FROM datasets WHERE id = %1)")
                       .arg(id(2)));
    DatasetQuery q;
    q.attributes = AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("S1"), QStringLiteral("S2")}},
                                   {QStringLiteral("probe"), {QStringLiteral("P1")}}};
    EXPECT_EQ(list(q), std::vector<qint64>{id(1)});
}

TEST_F(DatasetQueriesTest, GetDatasetByIdIgnoresRankingAndNamesAMissingId)
{
    EXPECT_EQ(runTask(db().datasetDao().getDatasetById(id(3))).dataset.name, QStringLiteral("Hidden scan"));
    // Caught by hand, since the message has to be checked as well as the type.
    try {
        runTask(db().datasetDao().getDatasetById(999));
        FAIL() << "found";
    } catch (const LocalDbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset with id 999 not found"));
    }
}

TEST_F(DatasetQueriesTest, InvalidUuidFailsTheQuery)
{
    DatasetQuery q;
    // Length, dashes and hex digits fit a UUID, but the version digit that opens the third group
    // is f. The query has to throw instead of returning an empty list.
    q.scopeUuids = QStringList{QStringLiteral("1c9e7a52-8b3d-ff60-a2e1-57d94c0b6e38")};
    EXPECT_THROW(list(q), FormatError);
}

TEST_F(DatasetQueriesTest, DistinctDates)
{
    // Returns the days as ISO text in the order delivered, after checking that each one is cut to
    // midnight.
    auto days = [&](AttributeFilter attrs, std::optional<qint64> ranking, QStringList scopes,
                    std::optional<QString> text) {
        QStringList out;
        for (const QDateTime& d : runTask(
                 db().datasetDao().getDistinctDates(std::move(attrs), ranking, std::move(scopes), std::move(text)))) {
            EXPECT_EQ(d.time(), QTime(0, 0));
            out << d.date().toString(Qt::ISODate);
        }
        return out;
    };
    const QStringList both{scopeA(), scopeB()};
    // Without a ranking the hidden dataset 3 counts too, and 2 March appears once although
    // datasets 2 and 4 share it. The days come oldest first.
    EXPECT_EQ(days({}, std::nullopt, both, std::nullopt),
              (QStringList{"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-05"}));
    EXPECT_EQ(days({}, -1, both, std::nullopt), QStringList{"2024-03-03"});
    // Ranking 0 leaves out dataset 2, whose ranking is 1, so the value is matched exactly.
    EXPECT_EQ(days({}, 0, QStringList{scopeA()}, std::nullopt), (QStringList{"2024-03-01", "2024-03-05"}));
    EXPECT_EQ(days({}, std::nullopt, {}, std::nullopt), QStringList{});
    EXPECT_EQ(days({}, std::nullopt, both, QStringLiteral("COLD")), (QStringList{"2024-03-01", "2024-03-05"}));
    // The doubled space makes no difference, and the second word drops "Cold storage".
    EXPECT_EQ(days({}, std::nullopt, both, QStringLiteral("cold  run")), QStringList{"2024-03-01"});
    EXPECT_EQ(
        days(AttributeFilter{{QStringLiteral("sample"), {QStringLiteral("S1")}}}, std::nullopt, both, std::nullopt),
        (QStringList{"2024-03-01", "2024-03-02", "2024-03-03"}));
}

}  // namespace
