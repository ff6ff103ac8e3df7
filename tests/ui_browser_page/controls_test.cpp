// The filter controls of the browser panel against fake sources: the search debounce, the scope list
// reconciled with the selection, the day stepping and the attribute filter rows and chips.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "page_fixture.h"
#include "support/app_services.h"
#include "support/fake_clock.h"
#include "support/fake_timers.h"
#include "ui/browser/page/date_picker.h"
#include "ui/browser/page/scope_dropdown.h"
#include "ui/browser/page/search_bar.h"
#include "ui/widgets/theme_colors.h"

namespace sondrix::ui::browserpage::testing {
namespace {

using namespace std::chrono_literals;

// Builds a record through fromJson, so the tests hold scopes parsed from JSON. Name and uid are
// the parts that vary; both flags are false and the two timestamps are equal, so no result can
// hang on them.
rest::ScopeReadV3 scopeRecord(const char* uid, const char* name)
{
    return rest::ScopeReadV3::fromJson(rest::Json{{"name", name},
                                                  {"uid", uid},
                                                  {"is_restricted", false},
                                                  {"is_archived", false},
                                                  {"created", "2026-01-01T00:00:00Z"},
                                                  {"modified", "2026-01-01T00:00:00Z"}});
}

// ---- search bar ----

TEST_F(PageTest, SearchTextReachesTheSelectionOnce300msAfterTheLastKey)
{
    // Time moves by advance() alone here. The timers are declared before the bar so that they are
    // destroyed after it.
    sondrix::testing::FakeTimers timers;
    auto& q = ownSelection;
    SearchBarApp bar(ownSelectionServices());
    bar.show();
    QSignalSpy writes(&q, &QuerySelectionNotifier::searchQueryChanged);
    QTest::keyClicks(bar.searchField(), QStringLiteral("a"));
    timers.advance(100ms);
    QTest::keyClicks(bar.searchField(), QStringLiteral("b"));
    timers.advance(100ms);
    QTest::keyClicks(bar.searchField(), QStringLiteral("c"));
    // The keys fall at 0, 100 and 200 ms, so this stops at 499 ms, 299 after the "c". A wait
    // counted from the first key would have written at 300 ms and already show up in the spy.
    timers.advance(299ms);
    EXPECT_EQ(writes.count(), 0);  // each key restarted the wait
    EXPECT_TRUE(bar.isWritePending());
    timers.advance(1ms);
    EXPECT_FALSE(bar.isWritePending());
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(q.searchText(), std::optional<QString>(QStringLiteral("abc")));

    // As typed (blanks kept), and an emptied field searches for the empty text, not for nothing.
    const char* texts[] = {"  Ab ", ""};
    // setText starts the wait just as key presses do. "  Ab " must come back with its blanks and
    // capitals, and "" as an optional that holds an empty string, which differs from std::nullopt.
    for (const char* text : texts) {
        bar.searchField()->setText(QString::fromUtf8(text));
        timers.advance(std::chrono::milliseconds(SearchBarApp::kDebounceMs));
        EXPECT_FALSE(bar.isWritePending());
        EXPECT_EQ(q.searchText(), std::optional<QString>(QString::fromUtf8(text))) << text;
    }
    // A reset elsewhere leaves the field as it is.
    bar.searchField()->setText(QStringLiteral("kept"));
    // The pending write is let through first, so the reset meets a bar with nothing left to write.
    timers.advance(std::chrono::milliseconds(SearchBarApp::kDebounceMs));
    q.resetAll();
    EXPECT_EQ(bar.searchField()->text(), QStringLiteral("kept"));
}

// The bar is destroyed 200 ms into its 300 ms wait. The write may neither get lost with it nor be
// hurried by its destruction: it is due at the moment it would have come had the bar stayed.
TEST_F(PageTest, ASearchTypedJustBeforeTheBarGoesAwayIsStillWritten)
{
    sondrix::testing::FakeTimers timers;
    auto& q = ownSelection;
    // The spy watches the selection, not the bar, and sits outside the block because the write
    // comes after the bar is gone.
    QSignalSpy writes(&q, &QuerySelectionNotifier::searchQueryChanged);
    {
        SearchBarApp bar(ownSelectionServices());
        bar.show();
        QTest::keyClicks(bar.searchField(), QStringLiteral("late"));
        ASSERT_TRUE(bar.isWritePending());
        timers.advance(200ms);
    }
    // 200 ms ran inside the block and 99 here make 299, one short of the full wait.
    timers.advance(99ms);
    EXPECT_EQ(writes.count(), 0);  // not before its time: the wait that was left
    timers.advance(1ms);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(q.searchText(), std::optional<QString>(QStringLiteral("late")));
    // A further second shows that the leftover wait fires once and does not repeat.
    timers.advance(1s);
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(PageTest, AttributePanelKeepsTheDatasetSearchText)
{
    // The attribute request is answered with an empty result, so the panel can open without any
    // attribute data.
    setAttributeFetcher([](rest::DatasetSelection) -> QCoro::Task<client::DistinctAttributes> { co_return {}; });
    QWidget window;
    window.resize(600, 700);
    // Created with new because the window is its parent and deletes it; a bar on the stack would
    // be declared after the window but owned by it as well.
    auto* bar = new SearchBarApp(ownSelectionServices(), &window);
    window.show();
    bar->searchField()->setText(QStringLiteral("cool"));
    // The text is set before the panel opens and compared after it has closed, so both the opening
    // and the closing have to leave the field alone.
    bar->openPanel();
    EXPECT_TRUE(bar->panelState().isOpen());
    ASSERT_TRUE(bar->chipPanel());
    bar->closePanel();
    EXPECT_FALSE(bar->panelState().isOpen());
    EXPECT_EQ(bar->searchField()->text(), QStringLiteral("cool"));
}

// ---- scope drop-down ----

struct FakeScopes {
    std::vector<rest::ScopeReadV3> list;
    bool fail = false;
    int calls = 0;
    // The lambda holds a pointer to the fake, so list and fail are read at each call and a test
    // can change them between two fetches. In return the fake has to outlive the state that keeps
    // the fetcher, which is why the tests declare it first.
    ScopeFetcher fetcher()
    {
        return [this]() -> QCoro::Task<std::vector<rest::ScopeReadV3>> {
            // Counted before the failure check, so a fetch that throws counts as a call too.
            ++calls;
            if (fail) {
                // Thrown inside a coroutine, the error is kept in the task and comes out where the
                // task is awaited, not where the fetcher is called.
                throw std::runtime_error("scopes down");
            }
            co_return std::vector<rest::ScopeReadV3>(list);  // a copy: co_return moves from lvalues
        };
    }
};

// Each row gives the scope selected beforehand and the list the fetch returns, then what must be
// selected afterwards. A scope that is still offered stays; otherwise the first of the list as
// delivered takes its place, so {b, a} gives "beta" although "Alpha Lab" would sort before it. An
// empty list leaves no scope selected.
TEST_F(PageTest, ScopeListIsReconciledWithTheSelection)
{
    const auto a = scopeRecord("aaaaaaaa-0000-4000-8000-000000000001", "Alpha Lab");
    const auto b = scopeRecord("bbbbbbbb-0000-4000-8000-000000000002", "beta");
    const struct {
        const char* what;
        std::optional<QString> selected;
        std::vector<rest::ScopeReadV3> list;
        std::optional<QString> afterwards;
        // Whether any change signal came during the fetch; the number of signals is left open. It
        // doubles as the expectation for the day, which is cleared exactly in the rows that
        // notify.
        bool notified;
        const char* status;
    } cases[] = {
        {"selected scope offered", b->uid, {a, b}, b->uid, false, ""},
        {"selected scope gone", QStringLiteral("cccccccc-0000-4000-8000-000000000003"), {a, b}, a->uid, true, ""},
        {"nothing selected", std::nullopt, {b, a}, b->uid, true, ""},
        {"no scopes", a->uid, {}, std::nullopt, true, " No scopes assigned yet"},
    };
    auto& q = ownSelection;
    for (const auto& c : cases) {
        // The scope goes first because changing it clears the day; in the other order the day
        // could be gone before the fetch starts.
        q.updateScope(c.selected);
        q.updateDate(day(1, 5));
        FakeScopes fake{c.list};
        ScopeListState state(ownSelection, fake.fetcher(), [] { return true; });
        // Attached after the two updates above, so their signals are not taken for ones caused by
        // the fetch.
        QSignalSpy notified(&q, &QuerySelectionNotifier::changed);
        runTask(state.fetchScopes());
        EXPECT_TRUE(state.loaded()) << c.what;
        EXPECT_EQ(q.selectedScopeUuid(), c.afterwards) << c.what;
        EXPECT_EQ(notified.count() > 0, c.notified) << c.what;
        EXPECT_EQ(state.statusText(), QString::fromUtf8(c.status)) << c.what;
        // A replaced scope clears the day; a kept one leaves it.
        EXPECT_EQ(q.selectedDay().has_value(), !c.notified) << c.what;
        // The row without scopes ends with nothing selected, so there is no record to compare. In
        // the others selectedScope() must hold the full record that belongs to the selected uid.
        if (c.afterwards) {
            ASSERT_TRUE(selectedScope()) << c.what;
            EXPECT_EQ((*selectedScope())->uid, *c.afterwards) << c.what;
        }
    }
}

// One state goes through four fetches: offline, failing, succeeding, and failing again. The flags
// are changed between them, and the state has to carry over what it learned earlier.
TEST_F(PageTest, ScopeFetchWaitsForTheConnectionAndSurvivesFailures)
{
    FakeScopes fake{{scopeRecord("aaaaaaaa-0000-4000-8000-000000000001", "Alpha")}};
    bool online = false;
    ScopeListState state(ownSelection, fake.fetcher(), [&] { return online; });
    runTask(state.fetchScopes());
    // Offline the fetch ends without asking the source, and the status text stays at loading
    // instead of claiming that there are no scopes.
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(state.statusText(), QStringLiteral(" Loading scopes.."));

    online = true;
    fake.fail = true;
    // The exception has to end inside fetchScopes: it goes to the log, and the state stays
    // unloaded so that a later fetch can still fill it.
    EXPECT_NO_THROW(runTask(state.fetchScopes()));
    EXPECT_EQ(fake.calls, 1);
    EXPECT_FALSE(state.loaded());
    EXPECT_TRUE(appLog().contains(QStringLiteral("scopes down")));

    fake.fail = false;
    runTask(state.fetchScopes());
    EXPECT_TRUE(state.loaded());
    // A failure after a success must not take the list away: the one scope fetched before is still
    // offered.
    fake.fail = true;
    runTask(state.fetchScopes());
    EXPECT_TRUE(state.loaded());  // never back to loading
    ASSERT_TRUE(state.scopes());
    EXPECT_EQ(state.scopes()->size(), 1u);
}

TEST_F(PageTest, ScopeSearchMatchesAnyCaseAndChoosingClearsOnlyTheDay)
{
    const std::vector<rest::ScopeReadV3> list = {scopeRecord("aaaaaaaa-0000-4000-8000-000000000001", "xABCx"),
                                                 scopeRecord("bbbbbbbb-0000-4000-8000-000000000002", "abd"),
                                                 scopeRecord("cccccccc-0000-4000-8000-000000000003", "aBc")};
    FakeScopes fake{list};
    ScopeListState state(ownSelection, fake.fetcher(), [] { return true; });
    // With no scope selected yet, this fetch selects list[0]. The choice of list[2] further down
    // is therefore a real change of scope.
    runTask(state.fetchScopes());
    QStringList names;
    // "abc" is found inside "xABCx" and as the whole of "aBc", but not in "abd". The matches keep
    // the order of the list.
    for (const auto& s : state.matching(QStringLiteral("abc"))) {
        names << s->name;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("xABCx"), QStringLiteral("aBc")}));

    auto& q = ownSelection;
    // Set after the fetch, because the scope it selects would have cleared a day chosen earlier.
    // All three parts are then in place when the scope changes, and the day is the one that must
    // go.
    q.updateSearchQuery(QStringLiteral("t"));
    q.addAttribute(QStringLiteral("k"), QStringLiteral("v"));
    q.updateDate(day(1, 5));
    state.onScopeSelected(list[2]);
    EXPECT_EQ(q.selectedScopeUuid(), std::optional<QString>(list[2]->uid));
    EXPECT_FALSE(q.selectedDay());
    EXPECT_EQ(q.searchText(), std::optional<QString>(QStringLiteral("t")));
    EXPECT_TRUE(q.containsAttribute(QStringLiteral("k"), QStringLiteral("v")));
}

// ---- collection-day picker ----

struct FakeDays {
    // The days of the two sources, kept apart so that a test can let them overlap. The failure
    // flag and the call counter concern the server side; the local side simply answers with its
    // list.
    QList<QDateTime> server;
    QList<QDateTime> local;
    bool fail = false;
    int calls = 0;
    DaysFetcher serverFetcher()
    {
        return [this]() -> QCoro::Task<QList<QDateTime>> {
            ++calls;
            if (fail) {
                throw std::runtime_error("days down");
            }
            // The explicit copy leaves the member filled for the next fetch.
            co_return QList<QDateTime>(server);
        };
    }
    DaysFetcher localFetcher()
    {
        return [this]() -> QCoro::Task<QList<QDateTime>> { co_return QList<QDateTime>(local); };
    }
};

TEST_F(PageTest, OfferedDaysJoinBothSidesOldestFirstAndNeedAScope)
{
    // 7 January is on both sides: the server gives 7 and 9, the local side 5 and 7, and the joined
    // list has to be 5, 7, 9 with the shared day once.
    FakeDays fake{{day(1, 7), day(1, 9)}, {day(1, 5), day(1, 7)}};
    DatePickerState state(ownSelection, fake.serverFetcher(), fake.localFetcher());
    runTask(state.fetchDates());
    EXPECT_EQ(fake.calls, 0);  // no scope: no request
    EXPECT_TRUE(state.availableDates().isEmpty());
    // Without offered days there is nowhere to step to, so both directions are disabled.
    EXPECT_FALSE(state.previousEnabled());
    EXPECT_FALSE(state.nextEnabled());
    EXPECT_EQ(state.labelText(), QStringLiteral("Select a date.."));

    ownSelection.updateScope(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    runTask(state.fetchDates());
    EXPECT_EQ(state.availableDates(), (QList<QDateTime>{day(1, 5), day(1, 7), day(1, 9)}));
    runTask(state.fetchDates());  // a second fetch adds nothing twice
    EXPECT_EQ(state.availableDates().size(), 3);

    fake.fail = true;
    // The failure is logged and swallowed, and the three days from the earlier fetches stay on
    // offer.
    EXPECT_NO_THROW(runTask(state.fetchDates()));
    EXPECT_EQ(state.availableDates().size(), 3);
    EXPECT_TRUE(appLog().contains(QStringLiteral("days down")));
}

TEST_F(PageTest, DayStepping)
{
    auto& q = ownSelection;
    q.updateScope(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    FakeDays fake{{day(1, 5), day(1, 7), day(1, 9)}, {}};
    DatePickerState state(ownSelection, fake.serverFetcher(), fake.localFetcher());
    runTask(state.fetchDates());
    // Each row names a chosen day, which directions are enabled, and where a step either way lands
    // among 5, 7 and 9 January. With nothing chosen both steps go to the newest day, the 9th. From
    // the 6th, which is not offered, both go to the oldest, the 5th, and not to a neighbour.
    const struct {
        const char* what;
        std::optional<QDateTime> chosen;
        bool previousEnabled;
        bool nextEnabled;
        QDateTime afterPrevious;
        QDateTime afterNext;
    } cases[] = {
        {"nothing chosen", std::nullopt, true, true, day(1, 9), day(1, 9)},
        {"oldest", day(1, 5), false, true, day(1, 5), day(1, 7)},
        {"middle", day(1, 7), true, true, day(1, 5), day(1, 9)},
        {"newest", day(1, 9), true, false, day(1, 7), day(1, 9)},
        {"not offered", day(1, 6), true, true, day(1, 5), day(1, 5)},
    };
    for (const auto& c : cases) {
        // A step moves the choice, so the starting day is set up again for each direction.
        for (bool forward : {false, true}) {
            if (c.chosen) {
                state.onDateSelected({*c.chosen});
            } else {
                state.reset();
            }
            EXPECT_EQ(state.previousEnabled(), c.previousEnabled) << c.what;
            EXPECT_EQ(state.nextEnabled(), c.nextEnabled) << c.what;
            // The step is also called where its direction is disabled. It then has to stay put:
            // previous() on the 5th keeps the 5th, next() on the 9th keeps the 9th.
            forward ? state.next() : state.previous();
            const QDateTime expected = forward ? c.afterNext : c.afterPrevious;
            // The picker's own choice and the day in the shared selection are two separate values,
            // and a step has to move both.
            EXPECT_EQ(state.selectedDates(), QList<QDateTime>{expected}) << c.what << forward;
            EXPECT_EQ(q.selectedDay(), std::optional<QDateTime>(expected)) << c.what << forward;
        }
    }
    state.reset();
    EXPECT_FALSE(q.selectedDay());
    EXPECT_EQ(state.availableDates().size(), 3);  // reset keeps the offered days
}

// Today (by the clock the picker is given) carries the primary-coloured ring; days without datasets take the
// theme's disabled text colour, offered days the normal one.
TEST_F(PageTest, TheCalendarMarksTodayAndDrawsDaysWithoutDatasetsDisabled)
{
    ownSelection.updateScope(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    FakeDays fake{{day(3, 10), day(3, 12)}, {}};
    // Today is 11 March, between the two offered days, so it is at once today and a day without
    // datasets. The mid-afternoon time shows that the date alone counts.
    sondrix::testing::FakeClock clock(sondrix::testing::FakeClock::atLocal(2026, 3, 11, 15, 0, 0));
    DatePickerMeasurement picker(ownSelectionServices(), nullptr, fake.serverFetcher(), fake.localFetcher(), clock);
    picker.resize(320, 260);
    picker.show();
    // The picker fetches its days by itself, so the test waits for both to arrive before it
    // chooses one.
    ASSERT_TRUE(waitUntil([&] { return picker.state().availableDates().size() == 2; }));
    picker.state().onDateSelected({day(3, 12)});
    picker.toggleCalendar();
    DayCalendar* calendar = picker.calendar();
    EXPECT_EQ(calendar->today(), QDate(2026, 3, 11));

    // Taken from the picker's palette and not from a fixed value, so the check holds under
    // whatever theme is active.
    const QColor disabled = picker.palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(calendar->dateTextFormat(QDate(2026, 3, 11)).foreground().color(), disabled);
    EXPECT_NE(calendar->dateTextFormat(QDate(2026, 3, 10)).foreground().color(), disabled);
    EXPECT_EQ(calendar->dateTextFormat(QDate(2026, 3, 10)).fontWeight(), QFont::Bold);

    // The ring shows on today's cell only: the primary colour appears once the clock says today is shown.
    const QColor primary = themeScheme(&picker).primary;
    // Counts the pixels close to the primary colour: the differences in red, green and blue are
    // added up and must stay below 40. A pixel off by 10 in each channel (30) counts, one off by
    // 15 in each (45) does not, which leaves room for softened edges. The comparison yields 0 or
    // 1, which is added to the count.
    const auto primaryPixels = [&] {
        const QImage image = calendar->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                             std::abs(c.blue() - primary.blue()) <
                         40;
            }
        }
        return count;
    };
    const int withToday = primaryPixels();
    EXPECT_GT(withToday, 10);
    // The first toggle closes the calendar and the second opens it again, after which it must have
    // taken the new date from the clock. The later count is compared with the first one and not
    // with zero, so other uses of the colour in the calendar do no harm.
    clock.set(sondrix::testing::FakeClock::atLocal(2026, 5, 1, 12, 0, 0));
    picker.toggleCalendar();
    picker.toggleCalendar();
    EXPECT_EQ(calendar->today(), QDate(2026, 5, 1));
    EXPECT_LT(primaryPixels(), withToday);
}

TEST_F(PageTest, SelectionChangesEmptyTheDaysAndAScopeChangeLeavesNoDayChosen)
{
    auto& q = ownSelection;
    q.updateScope(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    FakeDays fake{{day(1, 5), day(1, 7)}, {}};
    DatePickerState state(ownSelection, fake.serverFetcher(), fake.localFetcher());
    runTask(state.fetchDates());
    state.onDateSelected({day(1, 7)});

    // The answer is changed before the selection is, so the days that show up afterwards tell
    // which fetch they came from.
    fake.server = {day(2, 1)};
    q.updateSearchQuery(QStringLiteral("x"));
    EXPECT_EQ(state.selectedDates(), QList<QDateTime>{day(1, 7)});  // the chosen day stays
    // Emptied first, so the days of the old selection are gone.
    ASSERT_TRUE(waitUntil([&] { return !state.availableDates().isEmpty(); }));
    // Had the January days not been emptied, they would still stand beside 1 February.
    EXPECT_EQ(state.availableDates(), QList<QDateTime>{day(2, 1)});

    // The scope is set before the day is cleared: the picker must not keep the day it saw in between.
    q.updateScope(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));
    // Checked without running the event loop in between: the day has to be gone by the time
    // updateScope returns.
    EXPECT_TRUE(state.selectedDates().isEmpty());
    EXPECT_EQ(state.labelText(), QStringLiteral("Select a date.."));
    // A day change alone does not empty the offered days.
    ASSERT_TRUE(waitUntil([&] { return !state.availableDates().isEmpty(); }));
    // Likewise checked at once, so a list that was emptied and fetched again would be caught while
    // empty.
    q.updateDate(day(2, 1));
    EXPECT_FALSE(state.availableDates().isEmpty());
}

TEST(DayLabel, WeekdayCommaAndTwoDigitParts)
{
    const QDateTime d(QDate(2021, 1, 5), QTime(0, 0), Qt::LocalTime);
    // 5 January 2021 is a Tuesday, day 2 in Qt's count from Monday. The name comes from the
    // default locale, so the test holds in any language, while day, month and year keep their
    // zeros and their order.
    EXPECT_EQ(compactDayText(d), QLocale().dayName(2, QLocale::ShortFormat) + QStringLiteral(", 05-01-21"));
}

// ---- attribute filters ----

struct FakeAttributes {
    client::DistinctAttributes answer;
    std::vector<rest::Json> asked;
    bool fail = false;
    AttributeFetcher fetcher()
    {
        return [this](rest::DatasetSelection s) -> QCoro::Task<client::DistinctAttributes> {
            // The request is recorded as JSON before the failure check, so failed requests can be
            // looked at too.
            asked.push_back(s.toJson());
            if (fail) {
                throw std::runtime_error("attributes down");
            }
            co_return client::DistinctAttributes(answer);
        };
    }
};

TEST_F(PageTest, EditingAFilterAsksWithoutThatKeysOwnChoice)
{
    // The answer is the same whatever is asked, so the narrowing has to be read from the recorded
    // requests and not from the values offered.
    FakeAttributes fake{{{QStringLiteral("a"), {QStringLiteral("1"), QStringLiteral("3")}},
                         {QStringLiteral("b"), {QStringLiteral("2")}},
                         {QStringLiteral("c"), {}}}};
    setAttributeFetcher(fake.fetcher());
    auto& q = ownSelection;
    q.setAttributes(QStringLiteral("a"), {QStringLiteral("1")});
    q.setAttributes(QStringLiteral("b"), {QStringLiteral("2")});
    AttributeFilterState state(ownSelectionServices());
    // The request carries b=2 but not a=1, since a filter on "a" itself would narrow the very
    // values to choose from. That is how "3" can be offered beside the ticked "1".
    runTask(state.startEditing(QStringLiteral("a")));
    ASSERT_FALSE(fake.asked.empty());
    EXPECT_EQ(fake.asked.back()["attributes"], (rest::Json{{"b", {"2"}}}));
    EXPECT_EQ(state.valuesOf(QStringLiteral("a")), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

    // Unticking every value keeps the key with no values; the server requests leave it out.
    state.setValues({});
    // A null pointer means that the key is absent, an empty list that it is present without
    // values. The unticked key has to be in the second state, so its row does not vanish while it
    // is being edited.
    ASSERT_NE(q.attributeSelection().find(QStringLiteral("a")), nullptr);
    EXPECT_TRUE(q.attributeSelection().find(QStringLiteral("a"))->isEmpty());
    EXPECT_EQ(state.editingKey(), std::optional<QString>(QStringLiteral("a")));
    state.finishedEditingFilter();

    runTask(state.startAdding());
    EXPECT_TRUE(fake.asked.back()["attributes"].contains("b"));
    EXPECT_FALSE(fake.asked.back()["attributes"].contains("a"));
    // "a" counts as filtered although it has no values left, and "b" has one, so "c" remains.
    EXPECT_EQ(state.filteredKeys(), QStringList{QStringLiteral("c")});  // only keys not filtered yet
    state.pickKey(QStringLiteral("c"));
    EXPECT_TRUE(state.valuesOf(QStringLiteral("c")).isEmpty());
    // A key picked but given no value leaves nothing behind.
    state.finishedEditingFilter();
    EXPECT_EQ(q.attributeSelection().find(QStringLiteral("c")), nullptr);
    EXPECT_FALSE(state.isAdding());
}

TEST_F(PageTest, RemovingTheEditedKeyElsewhereEndsTheEditingAndFailuresKeepTheOffer)
{
    FakeAttributes fake{{{QStringLiteral("a"), {QStringLiteral("1")}}}};
    setAttributeFetcher(fake.fetcher());
    auto& q = ownSelection;
    q.setAttributes(QStringLiteral("a"), {QStringLiteral("1")});
    AttributeFilterState state(ownSelectionServices());
    runTask(state.startEditing(QStringLiteral("a")));
    // Removed through the shared selection, not through the state, which has to notice the change
    // and leave the editing on its own.
    q.removeAttributeKey(QStringLiteral("a"));
    EXPECT_FALSE(state.editingKey());
    EXPECT_FALSE(state.newKey());

    fake.fail = true;
    EXPECT_NO_THROW(runTask(state.fetchAttributes()));
    // The values of the last successful fetch stay on offer after the failed one.
    EXPECT_EQ(state.valuesOf(QStringLiteral("a")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(appLog().contains(QStringLiteral("attributes down")));
}

TEST(ChipPanelValues, FilterKeepsMatchingValuesInAnyCaseAndSortsByCount)
{
    const AttributeValues pairs = {
        {QStringLiteral("five"), {"1", "2", "3", "4", "xY5"}},
        {QStringLiteral("one"), {"q"}},
        {QStringLiteral("two"), {"axy", "b"}},
    };
    // "XY" matches "xY5" and "axy": the other values of those keys drop out, and "one" disappears
    // because none of its values is left. An empty text keeps everything, a text without a match
    // nothing.
    const struct {
        const char* text;
        AttributeValues shown;
    } cases[] = {
        {"", pairs},
        {"XY", {{QStringLiteral("five"), {"xY5"}}, {QStringLiteral("two"), {"axy"}}}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filterAttributes(pairs, QString::fromUtf8(c.text)), c.shown) << c.text;
    }
    // The input has 5, 1 and 2 values, so it is not sorted to begin with; the result has to run
    // "one", "two", "five".
    const AttributeValues sorted = sortedByValueCount(pairs);
    EXPECT_EQ(sorted[0].first, QStringLiteral("one"));
    EXPECT_EQ(sorted[2].first, QStringLiteral("five"));
}

// The server answers its keys in an order of its own: the key picker keeps it, the chip panel sorts by the
// number of values and keeps it among keys of as many values.
TEST_F(PageTest, AttributeKeysComeInTheServersOrder)
{
    withServer();
    // With status 200 this is a fixed good answer, not an error. The body is given as raw text so
    // that the keys arrive in exactly the order written here, and it is in place before the chips
    // or the filter state ask.
    server().faults().failNext("POST", QStringLiteral("/api/v2/datasets/attributes/"), 200,
                               R"({"zeta":["1","2"],"beta":["1"],"mu":["1","2"],"alpha":["1"]})", 2);
    PanelSearchState search;
    AttributeSelectionWidget chips(ownSelectionServices(), search);
    ASSERT_TRUE(waitUntil([&] { return !chips.sortedAttributes().empty(); }));
    QStringList chipKeys;
    for (const auto& [key, values] : chips.sortedAttributes()) {
        chipKeys << key;
    }
    // "beta" and "alpha" have one value each, "zeta" and "mu" two. Within each pair the server's
    // order stays, which an unstable or alphabetical sort would break.
    EXPECT_EQ(chipKeys, (QStringList{"beta", "alpha", "zeta", "mu"}));

    AttributeFilterState state(ownSelectionServices());
    runTask(state.startAdding());
    EXPECT_EQ(state.filteredKeys(), (QStringList{"zeta", "beta", "mu", "alpha"}));
}

TEST_F(PageTest, ChipsSwitchValuesAndAGoneValueSwitchesOffQuietly)
{
    FakeAttributes fake{{{QStringLiteral("Setup"), {QStringLiteral("A"), QStringLiteral("B")}}}};
    setAttributeFetcher(fake.fetcher());
    auto& q = ownSelection;
    PanelSearchState search;
    // A lower-case search text that matches the value "A": the chip must still write the value as
    // the server spells it, and switching it on empties the search.
    search.setText(QStringLiteral("a"));
    AttributeSelectionWidget chips(ownSelectionServices(), search);
    ASSERT_TRUE(waitUntil([&] { return !chips.sortedAttributes().empty(); }));
    chips.toggleChip(QStringLiteral("Setup"), QStringLiteral("A"), true);
    EXPECT_TRUE(q.containsAttribute(QStringLiteral("Setup"), QStringLiteral("A")));  // the server's spelling
    EXPECT_TRUE(search.text().isEmpty());
    // The key is taken away behind the widget's back. Switching the chip off then has nothing to
    // remove, and it must neither throw nor bring the key back with an empty list.
    q.removeAttributeKey(QStringLiteral("Setup"));
    EXPECT_NO_THROW(chips.toggleChip(QStringLiteral("Setup"), QStringLiteral("A"), false));
    EXPECT_EQ(q.attributeSelection().find(QStringLiteral("Setup")), nullptr);
}

}  // namespace
}  // namespace sondrix::ui::browserpage::testing
