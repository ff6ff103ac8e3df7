/*
 * Runs the local half of the dataset list against a real database: rows are stored, the shared
 * query selection is changed, and the pages, collection days and single rows that come back are
 * compared. The selection is the hidden input, since page() passes just a start time, a limit and
 * an offset, while scope, ranking, attributes and day come from the notifier. A scope must be
 * selected before a page is read. The later tests cover writing: storing a server dataset twice,
 * creating an empty one, copying a file in and completing a download.
 */
#include <QFile>
#include <QTimeZone>

#include "browser/browser_fixtures.h"
#include "browser/remote_local_mapping.h"
#include "localdb/small_daos.h"

namespace sondrix::browser::testing {
namespace {

// Test records take their collection time as seconds after kBaseSecs, so an absolute time has to
// be turned into that offset before it is stored.
qint64 secsOf(const QDateTime& t)
{
    return t.toSecsSinceEpoch() - kBaseSecs;
}

class LocalPagesTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Reading a page without a selected scope throws, so each test starts with one.
        q().updateScope(seed::kLabScope);
    }
    static QuerySelectionNotifier& q() { return QuerySelectionNotifier::instance(); }
    void store(int n, qint64 collected, qint64 ranking = 0, std::vector<FileSpec> files = {},
               std::vector<std::pair<const char*, const char*>> attributes = {})
    {
        run(db().addRemoteDataset(record({.uuid = uid(n),
                                          .collected = collected,
                                          .files = std::move(files),
                                          .attributes = std::move(attributes),
                                          .ranking = ranking})));
    }
    // Reduces a page to its uuids in the order the query gave them, so one comparison checks both
    // content and sorting.
    QStringList page(std::optional<QDateTime> from = std::nullopt, qint64 limit = 1000, qint64 offset = 0)
    {
        QStringList out;
        for (const auto& d : run(db().getDatasetsLocal(from, limit, offset))) {
            out << d->uuid;
        }
        return out;
    }
};

TEST_F(LocalPagesTest, PagesAreNewestFirstAndEndEmpty)
{
    for (int n = 1; n <= 5; ++n) {
        store(n, n * 100);
    }
    EXPECT_EQ(page(std::nullopt, 2, 0), (QStringList{uid(5), uid(4)}));
    // Five rows with an offset of 4 leave just the oldest; an offset past the end gives an empty
    // page, not an error.
    EXPECT_EQ(page(std::nullopt, 2, 4), (QStringList{uid(1)}));
    EXPECT_TRUE(page(std::nullopt, 2, 6).isEmpty());
    // The start time is exclusive: dataset 3 was collected at exactly 300 and is left out, while 4
    // and 5 follow it.
    EXPECT_EQ(page(QDateTime::fromSecsSinceEpoch(kBaseSecs + 300)), (QStringList{uid(5), uid(4)}));
    q().updateScope(std::nullopt);
    EXPECT_THROW(run(db().getDatasetsLocal()), std::logic_error);
}

TEST_F(LocalPagesTest, RankingFilterAndTheRereadFloor)
{
    store(1, 10, -1);
    store(2, 20, 1);
    store(3, 30, 0);
    struct Case {
        std::optional<qint64> filter;
        QStringList expected;
    };
    // The filter is a lower bound, not an exact match: 0 lets rankings 0 and 1 through, and -1
    // lets in all three. No filter behaves like 0, so a dataset ranked -1 stays hidden until it is
    // asked for.
    for (const Case& c : {Case{std::nullopt, {uid(3), uid(2)}}, Case{1, {uid(2)}}, Case{-1, {uid(3), uid(2), uid(1)}},
                          Case{0, {uid(3), uid(2)}}}) {
        q().setRankingFilter(c.filter);
        // The 99 merely labels the case without a filter in a failure message.
        EXPECT_EQ(page(), c.expected) << c.filter.value_or(99);
    }
    EXPECT_FALSE(run(db().getDatasetsLocalFromUuid(uid(1))));
    // The selection still holds the filter 0 from the last case, yet the row is found, so the
    // floor of this lookup comes from its argument.
    EXPECT_TRUE(run(db().getDatasetsLocalFromUuid(uid(1), -1)));
}

// The page and the collection days drop such a key alike, as the server does: both halves of the merged
// list and the day picker then agree.
TEST_F(LocalPagesTest, AnAttributeWithoutValuesFiltersNothing)
{
    store(1, 10, 0, {}, {{"sample", "Q7"}});
    // The two collection times are 99990 seconds apart, more than even a 25-hour day, so they fall
    // on different days in whatever zone the test runs.
    store(2, 100000, 0, {}, {{"sample", "Q8"}});
    // Neither dataset has a "setup" attribute, so treating the empty list as a condition would
    // leave no rows.
    q().setAttributes(QStringLiteral("setup"), {});
    EXPECT_EQ(page().size(), 2);
    EXPECT_EQ(run(db().getDistinctDates()).size(), 2);
    // The empty "setup" key is still selected here and must not stop the "sample" value from
    // narrowing the list.
    q().addAttribute(QStringLiteral("sample"), QStringLiteral("Q8"));
    EXPECT_EQ(page(), (QStringList{uid(2)}));
    EXPECT_EQ(run(db().getDistinctDates()).size(), 1);
}

// Days are local days on both sides: the listed days and the day filter agree, also on the days the
// clocks change and for a dataset collected exactly at local midnight.
TEST_F(LocalPagesTest, CollectionDaysAndTheDayFilterAgreeAcrossAClockChange)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const auto local = [](int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m), Qt::LocalTime); };
    // 29 March 2026 has 23 hours there.
    store(1, secsOf(local(29, 0, 0)));    // midnight, inclusive
    store(2, secsOf(local(29, 23, 30)));  // late on the short day
    // This is 23 hours after the midnight before it. A day filter that added a fixed 24 hours
    // would end at 01:00 on the 30th and take this dataset into the 29th as well.
    store(3, secsOf(local(30, 0, 0)));    // the next midnight belongs to the next day
    // Grouping by UTC day would list this dataset under the 27th, a day that must not appear.
    store(4, secsOf(local(28, 0, 30)));   // 27 March 23:30 UTC
    const QList<QDateTime> days = run(db().getDistinctDates());
    QList<QDate> dates;
    for (const auto& d : days) {
        EXPECT_EQ(d.time(), QTime(0, 0));
        dates << d.date();
    }
    EXPECT_EQ(dates, (QList<QDate>{QDate(2026, 3, 28), QDate(2026, 3, 29), QDate(2026, 3, 30)}));

    QStringList seen;
    for (const QDateTime& day : days) {
        q().updateDate(day);
        const QStringList onDay = page();
        EXPECT_FALSE(onDay.isEmpty()) << day.toString(Qt::ISODate).toStdString();
        seen += onDay;
    }
    // Sorting removes the page order but keeps duplicates, so a dataset shown on two days would
    // still fail the comparison.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{uid(1), uid(2), uid(3), uid(4)}));  // each dataset on exactly one day
    // A time in the middle of the day selects the whole day, from its midnight on.
    q().updateDate(local(29, 12, 0));
    EXPECT_EQ(page(), (QStringList{uid(2), uid(1)}));
    // A start inside the day narrows it; the end stays the next midnight.
    EXPECT_EQ(page(local(29, 1, 0)), (QStringList{uid(2)}));
}

TEST_F(LocalPagesTest, StoringAServerDatasetTwiceKeepsTheFirstRows)
{
    const auto first = run(db().addRemoteDataset(record({.uuid = uid(1), .files = {{uid(5, 7), 1}}, .name = "one"})));
    // The second record has another name and one more file version. Neither is merged in: the call
    // returns the rows of the first one, under the same id.
    const auto again =
        run(db().addRemoteDataset(record({.uuid = uid(1), .files = {{uid(5, 7), 1}, {uid(5, 7), 2}}, .name = "two"})));
    EXPECT_EQ(again.dataset.id, first.dataset.id);
    EXPECT_EQ(again.dataset.name, QStringLiteral("one"));
    EXPECT_EQ(again.files.size(), 1u);
    // A server file is known but has no local bytes yet, hence unavailable although synchronized.
    EXPECT_EQ(again.files[0].status, localdb::FileStatus::unavailable);
    EXPECT_TRUE(again.files[0].synchronized);
}

TEST_F(LocalPagesTest, AnEmptyDatasetNeedsTheScopeRecord)
{
    const auto now = core::Clock::system().now();
    EXPECT_THROW(run(db().createEmptyDataset(now, QStringLiteral("alice"), 0, seed::kLabScope, false, uid(1))),
                 std::logic_error);
    // The refused call must not leave a row behind.
    EXPECT_FALSE(run(db().getDatasetsLocalFromUuid(uid(1))));
    // The uuid argument alone is not enough: the scope row is built from this selected record,
    // which is where the name "lab" checked below comes from.
    selectedScope() = rest::ScopeReadV3::fromJson(rest::Json{{"name", "lab"},
                                                             {"uid", seed::kLabScope.toStdString()},
                                                             {"created", "2024-01-01T00:00:00Z"},
                                                             {"modified", "2024-01-01T00:00:00Z"}});
    run(db().createEmptyDataset(now, QStringLiteral("alice"), 1, seed::kLabScope, false, uid(1)));
    const auto stored = run(db().getDatasetsLocalFromUuid(uid(1)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dataset.name, QStringLiteral("New Dataset"));
    EXPECT_EQ(stored->dataset.ranking, 1);
    EXPECT_FALSE(stored->dataset.synchronized);
    EXPECT_EQ(stored->scope.name, QStringLiteral("lab"));
}

TEST_F(LocalPagesTest, AFileFromDiskIsCopiedIntoNewFoldersAndCompletedDownloadsTouchOneVersion)
{
    // Two versions share one file uuid, so a file row is identified by uuid and version id
    // together.
    store(1, 10, 0, {{uid(5, 7), 1}, {uid(5, 7), 2}});
    auto ds = DatasetDB::fromLocalDataset(*run(db().getDatasetsLocalFromUuid(uid(1))));
    const QString source = home.path() + QStringLiteral("/measured.h5");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // The source must be closed first, so that its five bytes are on disk when it is measured and
    // copied.
    f.close();
    const auto view = DatasetUtils::ioFile2FileDB(QFileInfo(source), ds);
    const QString fileUuid = run(db().addFileFromFileDB(view, QFileInfo(source)));
    EXPECT_EQ(fileUuid, view->uuid);
    const auto row = run(db().fileDao().getFileFromUUIDandVersionId(view->uuid, view->versionId));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, localdb::FileStatus::complete);
    ASSERT_TRUE(row->localPath);
    // The row has to point at the copy in the data folder, not at the source file.
    EXPECT_TRUE(row->localPath->startsWith(core::getDataDir()));
    QFile copied(*row->localPath);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("12345"));

    // Completing version 2 changes its status and modification time; version 1 must keep both.
    run(db().updateFile(uid(5, 7), 2));
    const auto done = run(db().fileDao().getFileFromUUIDandVersionId(uid(5, 7), 2));
    const auto other = run(db().fileDao().getFileFromUUIDandVersionId(uid(5, 7), 1));
    EXPECT_EQ(done->status, localdb::FileStatus::complete);
    EXPECT_EQ(other->status, localdb::FileStatus::unavailable);
    EXPECT_GT(done->modified, other->modified);
}

}  // namespace
}  // namespace sondrix::browser::testing
