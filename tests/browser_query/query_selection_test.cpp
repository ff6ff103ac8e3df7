/*
 * Drives the one process-wide selection notifier and checks what comes out of it: the two JSON
 * request bodies, the order of its Qt signals, and what the API client reads through its hooks.
 * Edits made through the notifier outlast a test, so the fixture puts the shared state back before
 * each one. The record of the selected scope is kept apart from the selection itself, with its own
 * rules for when it goes.
 */
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSignalSpy>

#include "browser/query_selection.h"
#include "support/qt_print.h"

namespace sondrix::browser {
namespace {

// Records the names of the signals in the order they arrive.
class SignalLog : public QObject {
public:
    explicit SignalLog(QuerySelectionNotifier& q)
    {
        // The returned closure copies this and the name pointer, so it outlives the call to add;
        // the pointer stays good because the names passed in are string literals.
        const auto add = [this](const char* name) { return [this, name] { names << QString::fromLatin1(name); }; };
        // Passing this as the context object ends the connections with the log, which matters
        // because the notifier lives on after the test.
        connect(&q, &QuerySelectionNotifier::attributesChanged, this, add("attributes"));
        connect(&q, &QuerySelectionNotifier::dateChanged, this, add("date"));
        connect(&q, &QuerySelectionNotifier::searchQueryChanged, this, add("search"));
        connect(&q, &QuerySelectionNotifier::scopeChanged, this, add("scope"));
        connect(&q, &QuerySelectionNotifier::rankingChanged, this, add("ranking"));
        connect(&q, &QuerySelectionNotifier::changed, this, add("all"));
    }
    // Hands over the names and leaves an empty list, so the next case sees just its own signals.
    QStringList take() { return std::exchange(names, {}); }
    QStringList names;
};

class QuerySelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // clear() leaves the ranking and the scope record alone, so both are reset by hand here;
        // otherwise they would leak into the next test.
        q().clear();
        q().setRankingFilter(std::nullopt);
        selectedScope().reset();
    }
    static QuerySelectionNotifier& q() { return QuerySelectionNotifier::instance(); }
    // Midday leaves room on both sides: an hour added to 12:00 gives 13:00 on the same day.
    static QDateTime noon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime); }
};

TEST_F(QuerySelectionTest, SearchLeavesOutEmptyAttributeListsAndDates)
{
    q().updateScope(QStringLiteral("s1"));
    // A key with an empty list is a legal state of the selection, but it must not reach the
    // request body.
    q().setAttributes(QStringLiteral("a"), {});
    q().addAttribute(QStringLiteral("b"), QStringLiteral("x"));
    q().updateSearchQuery(QStringLiteral("cool"));
    q().updateRanking(2);
    q().updateDate(noon(2026, 5, 3));
    const rest::Json json = q().getDatsetSearch().toJson();
    EXPECT_EQ(json["scope_uuids"], rest::Json::array({"s1"}));
    EXPECT_EQ(json["attributes"], (rest::Json{{"b", {"x"}}}));
    EXPECT_EQ(json["search_query"], "cool");
    EXPECT_EQ(json["ranking"], 2);
    // A day was set above, yet it does not show up as start_date.
    EXPECT_FALSE(json.contains("start_date"));
    const QString zone = QString::fromStdString(json["time_zone"].get<std::string>());
    // The zone must be a numeric offset such as UTC+02:00; a bare UTC or a zone name would not
    // match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UTC[+-]\\d\\d:\\d\\d$")).match(zone).hasMatch())
        << zone.toStdString();
    // The key with the empty list stays in the selection.
    EXPECT_TRUE(q().attributeSelection().contains(QStringLiteral("a")));
    // The comparison is exact, so this body must not carry the search text, the ranking or the
    // time zone set above.
    EXPECT_EQ(q().getDatsetSelection().toJson(), (rest::Json{{"scope_uuids", {"s1"}}, {"attributes", {{"b", {"x"}}}}}));
}

TEST_F(QuerySelectionTest, WithoutScopeOrFiltersTheBodiesCarryOnlyAnEmptyAttributeObject)
{
    // Unset values are left out altogether, while the attributes key stays, with an empty object.
    EXPECT_EQ(q().getDatsetSelection().toJson(), (rest::Json{{"attributes", rest::Json::object()}}));
    const rest::Json search = q().getDatsetSearch().toJson();
    EXPECT_FALSE(search.contains("scope_uuids"));
    EXPECT_FALSE(search.contains("search_query"));
    EXPECT_FALSE(search.contains("ranking"));
    EXPECT_EQ(search["attributes"], rest::Json::object());
}

TEST_F(QuerySelectionTest, EachHolderSignalsBeforeTheWholeSelection)
{
    // Set before the log connects, so that the first case has a day to clear and this edit is not
    // recorded.
    q().updateDate(noon(2026, 1, 1));
    SignalLog log(q());
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList expected;
    };
    // The cases share one notifier and build on each other, so their order matters: "remove" needs
    // the value that "add" put in, and "clear" signals date, search and scope for values set
    // further up. An unchanged scope or day skips its own signal but still sends "all", whereas an
    // attribute edit signals even when the list stays the same.
    const std::vector<Case> cases = {
        {"scope clears the day", [] { q().updateScope(QStringLiteral("s")); }, {"scope", "date", "all"}},
        {"same scope again", [] { q().updateScope(QStringLiteral("s")); }, {"all"}},
        {"day", [] { q().updateDate(noon(2026, 2, 2)); }, {"date", "all"}},
        {"same day at another hour", [] { q().updateDate(noon(2026, 2, 2).addSecs(3600)); }, {"all"}},
        {"text", [] { q().updateSearchQuery(QStringLiteral("t")); }, {"search", "all"}},
        {"ranking", [] { q().updateRanking(-1); }, {"ranking", "all"}},
        {"ranking 0 is none", [] { q().updateRanking(0); }, {"ranking", "all"}},
        {"add", [] { q().addAttribute(QStringLiteral("k"), QStringLiteral("v")); }, {"attributes", "all"}},
        {"set same list", [] { q().setAttributes(QStringLiteral("k"), {QStringLiteral("v")}); }, {"attributes", "all"}},
        {"remove", [] { q().removeAttribute(QStringLiteral("k"), QStringLiteral("v")); }, {"attributes", "all"}},
        {"remove key", [] { q().removeAttributeKey(QStringLiteral("none")); }, {"attributes", "all"}},
        {"restore stored filters", [] { q().replaceAttributeSelection({}); }, {"attributes"}},
        {"clear: no attribute or whole signal", [] { q().clear(); }, {"date", "search", "scope"}},
        {"reset", [] { q().resetAll(); }, {"attributes", "all"}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(log.take(), c.expected) << c.what;
    }
    // Ranking 0 removed the filter set by -1, and neither clear() nor resetAll() brought one back.
    EXPECT_FALSE(q().rankingFilter());
}

TEST_F(QuerySelectionTest, ScopeRecordIsKeptUnlessANewOneIsGiven)
{
    const auto scope = rest::ScopeReadV3::fromJson(rest::Json{
        {"name", "lab"}, {"uid", "s1"}, {"created", "2024-01-01T00:00:00Z"}, {"modified", "2024-01-01T00:00:00Z"}});
    q().updateScope(QStringLiteral("s1"), scope);
    ASSERT_TRUE(selectedScope());
    // Without a record as second argument the earlier one stays, so the record still names "lab"
    // after the scope id moves to s2.
    q().updateScope(QStringLiteral("s2"));
    ASSERT_TRUE(selectedScope());
    EXPECT_EQ((*selectedScope())->name, QStringLiteral("lab"));
    q().clear();
    EXPECT_TRUE(selectedScope());
}

TEST_F(QuerySelectionTest, AttributeEditsKeepOrderDuplicatesAndFailLoudly)
{
    q().addAttribute(QStringLiteral("z"), QStringLiteral("1"));
    q().addAttribute(QStringLiteral("a"), QStringLiteral("2"));
    // The repeated value is appended, not merged: z now holds 1 twice and still comes before a,
    // because keys keep insertion order.
    q().addAttribute(QStringLiteral("z"), QStringLiteral("1"));
    EXPECT_EQ(q().attributeSelection().begin()->first, QStringLiteral("z"));
    EXPECT_EQ(*q().attributeSelection().find(QStringLiteral("z")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    // Each call takes out one occurrence. The second call empties the list, and the key goes with
    // it.
    q().removeAttribute(QStringLiteral("z"), QStringLiteral("1"));
    EXPECT_TRUE(q().containsAttribute(QStringLiteral("z"), QStringLiteral("1")));
    q().removeAttribute(QStringLiteral("z"), QStringLiteral("1"));
    EXPECT_FALSE(q().attributeSelection().contains(QStringLiteral("z")));
    EXPECT_EQ(q().getDatsetSearch().toJson()["attributes"], (rest::Json{{"a", {"2"}}}));

    // Connected after the edits above, so it counts just the failing removals, which must not
    // signal.
    QSignalSpy spy(&q(), &QuerySelectionNotifier::changed);
    try {
        q().removeAttribute(QStringLiteral("a"), QStringLiteral("9"));
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Trying to remove item 9 that does not exist in category a in the attributesSelection.");
    }
    // An unknown category fails in the same way as an unknown value in a known one.
    EXPECT_THROW(q().removeAttribute(QStringLiteral("b"), QStringLiteral("2")), std::invalid_argument);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(q().containsAttribute(QStringLiteral("a"), QStringLiteral("2")));
}

TEST_F(QuerySelectionTest, ClearKeepsRankingAndIsSilentForTheWholeSelection)
{
    q().updateScope(QStringLiteral("s1"));
    q().updateRanking(3);
    q().updateDate(noon(2026, 1, 1));
    q().addAttribute(QStringLiteral("k"), QStringLiteral("v"));
    // Created after the set-up edits, since each of those would signal too.
    QSignalSpy spy(&q(), &QuerySelectionNotifier::changed);
    q().clear();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(q().selectedScopeUuid());
    EXPECT_FALSE(q().selectedDay());
    EXPECT_TRUE(q().attributeSelection().empty());
    EXPECT_EQ(q().rankingFilter(), 3);
}

TEST_F(QuerySelectionTest, ApiClientSeesAndClearsTheSelection)
{
    // Installs the hooks that the calls below go through. The scope is set afterwards, so the
    // snapshot must be read when asked for, not when attached.
    attachQuerySelectionToApiClient();
    q().updateScope(QStringLiteral("s9"));
    EXPECT_EQ(client::ApiClient::hooks().querySnapshot().scopeUuid, QStringLiteral("s9"));
    // The selection and the scope record have separate hooks, and both are needed to forget the
    // scope entirely.
    client::ApiClient::hooks().clearQuerySelection();
    client::ApiClient::hooks().clearSelectedScope();
    EXPECT_FALSE(q().selectedScopeUuid());
    EXPECT_FALSE(selectedScope());
    // The hooks are static and would otherwise stay installed for later tests.
    client::ApiClient::hooks() = {};
}

}  // namespace
}  // namespace sondrix::browser
