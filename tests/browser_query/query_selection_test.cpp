#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSignalSpy>

#include "browser/query_selection.h"
#include "support/qt_print.h"

namespace sondrix::browser {
namespace {

class QuerySelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        q().clear();
        q().setRankingFilter(std::nullopt);
    }
    static QuerySelectionNotifier& q() { return QuerySelectionNotifier::instance(); }
};

TEST_F(QuerySelectionTest, SearchLeavesOutEmptyAttributeListsAndDates)
{
    q().setSelectedScopeUuid(QStringLiteral("s1"));
    q().setAttributeSelection({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {QStringLiteral("x")}}});
    q().setSearchText(QStringLiteral("cool"));
    q().setRankingFilter(2);
    q().setSelectedDay(QDate(2026, 5, 3));
    const rest::Json json = q().getDatsetSearch().toJson();
    EXPECT_EQ(json["scope_uuids"], rest::Json::array({"s1"}));
    EXPECT_EQ(json["attributes"], (rest::Json{{"b", {"x"}}}));
    EXPECT_EQ(json["search_query"], "cool");
    EXPECT_EQ(json["ranking"], 2);
    EXPECT_FALSE(json.contains("start_date"));
    const QString zone = QString::fromStdString(json["time_zone"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UTC[+-]\\d\\d:\\d\\d$")).match(zone).hasMatch())
        << zone.toStdString();
}

TEST_F(QuerySelectionTest, ClearKeepsRankingAndIsSilent)
{
    q().setSelectedScopeUuid(QStringLiteral("s1"));
    q().setRankingFilter(3);
    q().setSelectedDay(QDate(2026, 1, 1));
    QSignalSpy spy(&q(), &QuerySelectionNotifier::changed);
    q().clear();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(q().selectedScopeUuid());
    EXPECT_FALSE(q().selectedDay());
    EXPECT_EQ(q().rankingFilter(), 3);
    q().setRankingFilter(3);
    EXPECT_EQ(spy.count(), 0);
    q().setSearchText(QStringLiteral("x"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(QuerySelectionTest, ApiClientSeesAndClearsTheSelection)
{
    attachQuerySelectionToApiClient();
    q().setSelectedScopeUuid(QStringLiteral("s9"));
    EXPECT_EQ(client::ApiClient::hooks().querySnapshot().scopeUuid, QStringLiteral("s9"));
    client::ApiClient::hooks().clearQuerySelection();
    client::ApiClient::hooks().clearSelectedScope();
    EXPECT_FALSE(q().selectedScopeUuid());
    EXPECT_FALSE(selectedScope());
    client::ApiClient::hooks() = {};
}

}  // namespace
}  // namespace sondrix::browser
