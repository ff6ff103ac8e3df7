#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "../ui_signin/signin_fixture.h"
#include "support/app_services.h"
#include "ui/support/logs_widget.h"

namespace sondrix::ui::testing {
namespace {

class LogsPageTest : public SignInTest {
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        useServer(kLocal);
        auto& state = server().state();
        const qint64 created =
            QDateTime(QDate(2025, 3, 7), QTime(8, 9, 10), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
        devserver::LogDeposit secured;
        secured.key = QStringLiteral("logs/k1/2025_03_07_alice_logs.zip");
        secured.reason = QStringLiteral("Plot froze");
        secured.status = QStringLiteral("secured");
        secured.username = seed::kAlice;
        secured.created = created;
        secured.objectKey = secured.key;
        state.objects.insert(secured.objectKey, "PK");
        devserver::LogDeposit pending;
        pending.key = QStringLiteral("logs/k2/2025_03_08_carol_logs.zip");
        pending.username = seed::kCarol;
        pending.created = created;
        pending.objectKey = pending.key;
        state.logDeposits = {secured, pending};
    }
    static QString rowText(LogsWidget& page, int row)
    {
        return page.list()->item(row)->data(Qt::AccessibleTextRole).toString();
    }
};

TEST_F(LogsPageTest, ListsTheDepositsAndOpensOnlyThoseWithAnAddress)
{
    runTask(api().login(seed::kSuperuser, kPassword));
    LogsWidget page(sondrix::testing::processWideServices());
    QSignalSpy loaded(&page, &LogsWidget::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    const auto* sent = server().requestLog().last("/api/v2/logs/", "GET");
    ASSERT_NE(sent, nullptr);
    const QString query = QString::fromUtf8(sent->rawQuery);
    EXPECT_TRUE(query.contains(QStringLiteral("username=&")) || query.endsWith(QStringLiteral("username=")));
    EXPECT_TRUE(query.contains(QStringLiteral("limit=50")));

    ASSERT_EQ(page.list()->count(), 2);
    EXPECT_TRUE(rowText(page, 0).startsWith(QStringLiteral("07-03-2025 08:09:10")));
    EXPECT_TRUE(rowText(page, 0).contains(QStringLiteral("Plot froze \n logs/k1/2025_03_07_alice_logs.zip")));
    EXPECT_TRUE(rowText(page, 0).contains(QStringLiteral(" (alice)\n")));
    EXPECT_TRUE(rowText(page, 0).endsWith(QStringLiteral("secured")));
    EXPECT_TRUE(rowText(page, 1).contains(QStringLiteral("null \n logs/k2/")));
    EXPECT_TRUE(rowText(page, 1).endsWith(QStringLiteral("pending")));

    page.activateRow(1);                              // no address yet
    processEventsFor(std::chrono::milliseconds(20));  // nothing may open
    EXPECT_TRUE(browser.opened.isEmpty());
    // A tap on the drawn row opens its address.
    QWidget* drawn = page.list()->itemWidget(page.list()->item(0));
    ASSERT_TRUE(drawn);
    QTest::mouseClick(drawn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_TRUE(browser.opened.first().toString().startsWith(server().baseUrl()));

    // "get logs" asks again for the typed user name.
    page.usernameField()->setText(seed::kCarol);
    loaded.clear();
    runTask(page.reload());
    ASSERT_EQ(page.list()->count(), 1);
    EXPECT_TRUE(QString::fromUtf8(server().requestLog().last("/api/v2/logs/", "GET")->rawQuery)
                    .contains(QStringLiteral("username=carol")));
}

TEST_F(LogsPageTest, FailuresAndEmptyListsShowATextInstead)
{
    runTask(api().login(seed::kAlice, kPassword));
    LogsWidget page(sondrix::testing::processWideServices());
    QSignalSpy loaded(&page, &LogsWidget::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(page.statusText().startsWith(QStringLiteral("Error: "))) << page.statusText().toStdString();

    server().state().logDeposits.clear();
    page.usernameField()->setText(seed::kAlice);  // one's own deposits need no superuser
    runTask(page.reload());
    EXPECT_EQ(page.statusText(), QStringLiteral("No data available"));
}

TEST(LogsRows, ALinkThatCannotOpenRaisesWithTheAddress)
{
    FollowingBrowser refusing;
    refusing.refuse = true;
    setSsoUrlOpener(&refusing);
    try {
        runTask(logs::launchUrl(QStringLiteral("https://example.invalid/x")));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not launch https://example.invalid/x");
    }
    refusing.refuse = false;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "sondrix://x"}) {
        EXPECT_THROW(runTask(logs::launchUrl(QString::fromUtf8(address))), std::runtime_error) << address;
    }
    EXPECT_TRUE(refusing.opened.size() == 1);  // only the https address reached the browser
    setSsoUrlOpener(nullptr);
}

}  // namespace
}  // namespace sondrix::ui::testing
