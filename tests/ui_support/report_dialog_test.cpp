#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../ui_signin/signin_fixture.h"
#include "client/file_uploader.h"
#include "core/globals.h"
#include "support/app_services.h"
#include "ui/support/log_archive.h"
#include "ui/support/report_dialog.h"
#include "zip_reader.h"

namespace sondrix::ui::testing {
namespace {

QMessageBox* errorBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->objectName() == QLatin1String("reportErrorDialog") && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

class ReportTest : public SignInTest {
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        useServer(kLocal);
        runTask(api().login(seed::kAlice, kPassword));
        QFile log(logs.path() + QStringLiteral("/2026-12-26.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("INFO something happened\n");
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            delete qobject_cast<QDialog*>(w);
        }
        SignInTest::TearDown();
    }
    // The real server calls and upload with the logs of `folder`.
    report::Services services(const QString& folder)
    {
        report::Services s = report::defaultServices(sondrix::testing::processWideServices());
        s.zipLogs = [folder](QString zipName) -> QCoro::Task<std::optional<QString>> {
            QString f = folder;
            co_return co_await zipLogsInBackground(f, zipName);
        };
        return s;
    }
    QStringList zipsLeft() const { return QDir(logs.path()).entryList({QStringLiteral("*.zip")}, QDir::Files); }

    QTemporaryDir logs;
};

TEST_F(ReportTest, TheLogsArriveAtTheServerAndTheReportNamesTheDeposit)
{
    BugDialogContent content(services(logs.path()));
    content.reasonField()->setPlainText(QStringLiteral("Plot froze"));
    content.sendButton()->click();
    EXPECT_TRUE(content.isSending());
    EXPECT_TRUE(content.progressText()->isVisibleTo(&content));
    EXPECT_FALSE(content.sendButton()->isVisibleTo(&content));
    ASSERT_TRUE(waitUntil([&] { return !content.isSending(); }));

    EXPECT_TRUE(content.isSent());
    EXPECT_FALSE(errorBox());
    EXPECT_TRUE(content.reasonField()->toPlainText().isEmpty());
    EXPECT_TRUE(zipsLeft().isEmpty());

    const auto& state = server().state();
    ASSERT_EQ(state.logDeposits.size(), 1);
    const auto& deposit = state.logDeposits.first();
    const QString zipName = logZipName(QDate::currentDate(), report::signedInUserId(client::ApiClient::instance()));
    EXPECT_TRUE(deposit.key.endsWith(zipName));
    EXPECT_EQ(deposit.reason, std::optional<QString>(QStringLiteral("Plot froze")));
    EXPECT_EQ(deposit.status, QStringLiteral("secured"));
    const QByteArray zip = state.objects.value(deposit.objectKey);
    EXPECT_TRUE(zip.startsWith("PK"));
    EXPECT_TRUE(zip.contains("2026-12-26.log"));

    ASSERT_EQ(state.bugReports.size(), 1);
    EXPECT_EQ(state.bugReports.first().subject, QStringLiteral("sondrix BUG REPORT"));
    const QStringList lines = state.bugReports.first().description.split(u'\n');
    ASSERT_EQ(lines.size(), 9);  // eight lines, each ended by a line break
    EXPECT_EQ(lines[0], QStringLiteral("Plot froze"));
    EXPECT_EQ(lines[2], QStringLiteral("---"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("App version: ")));
    EXPECT_EQ(lines[4], QStringLiteral("User: ") + *report::signedInUserId(client::ApiClient::instance()));
    EXPECT_EQ(lines[5], QStringLiteral("Server: ") + client::currentServer()->corvane_url);
    EXPECT_EQ(lines[6], QStringLiteral("Log deposit (") + zipName + QStringLiteral("): uploaded"));
    EXPECT_EQ(lines[7],
              QStringLiteral("Attached logs: none (attachments disabled, fetch the logs from the deposit above)"));
    EXPECT_TRUE(lines[8].isEmpty());
}

TEST_F(ReportTest, WithoutALogFolderTheDepositIsStillCreatedButNothingIsUploaded)
{
    BugDialogContent content(services(logs.path() + QStringLiteral("/missing")));
    runTask(content.sendLogs());
    EXPECT_TRUE(content.isSent());
    const auto& state = server().state();
    ASSERT_EQ(state.logDeposits.size(), 1);
    EXPECT_EQ(state.logDeposits.first().status, QStringLiteral("pending"));
    EXPECT_TRUE(state.objects.isEmpty() || !state.objects.contains(state.logDeposits.first().objectKey));
    const auto* created = server().requestLog().last("/api/v2/logs/deposit/create/", "POST");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(QString::fromUtf8(created->rawQuery).contains(QStringLiteral("reason=&")) ||
                QString::fromUtf8(created->rawQuery).endsWith(QStringLiteral("reason=")));
    ASSERT_EQ(state.bugReports.size(), 1);
    const QString text = state.bugReports.first().description;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Log submission\n\n---\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("): FAILED\n")));
    EXPECT_EQ(server().requestLog().last("/api/v2/logs/deposit/confirm/", "POST"), nullptr);
}

TEST_F(ReportTest, AStoreThatRefusesTheZipFailsTheDepositWithoutConfirmingIt)
{
    const client::UploadSettings saved = client::uploadSettings();
    client::uploadSettings().retryPause = std::chrono::milliseconds(10);
    server().faults().failNext("PUT", QStringLiteral("/storage/*"), 503, {}, 3);
    BugDialogContent content(services(logs.path()));
    runTask(content.sendLogs());
    client::uploadSettings() = saved;

    EXPECT_TRUE(content.isSent());  // the report went through
    ASSERT_EQ(server().state().logDeposits.size(), 1);
    EXPECT_NE(server().state().logDeposits.first().status, QStringLiteral("secured"));
    EXPECT_EQ(server().requestLog().last("/api/v2/logs/deposit/confirm/", "POST"), nullptr);
    ASSERT_EQ(server().state().bugReports.size(), 1);
    EXPECT_TRUE(server().state().bugReports.first().description.contains(QStringLiteral("): FAILED\n")));
    EXPECT_TRUE(zipsLeft().isEmpty());
}

TEST_F(ReportTest, ZippedLogsOfAFailedResourceCreationHoldNoSecret)
{
    // The server quotes the refused input back, as validation errors do.
    server().faults().failNext("POST", QStringLiteral("/api/v2/S3/resource/create/"), 422,
                               R"({"detail":[{"loc":["body","secret_key"],"input":"wJalrXUtnFEMI-K7MDENG"}]})");
    using F = rest::S3ResourceCreateFields;
    const rest::S3ResourceCreate create([](rest::S3ResourceCreateBuilder& b) {
        b.set(&F::name, QStringLiteral("lab store"));
        b.set(&F::type, rest::ObjectStoreType::AWS);
        b.set(&F::endpoint, QStringLiteral("https://store.lab.example"));
        b.set(&F::accessKey, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        b.set(&F::secretKey, QStringLiteral("wJalrXUtnFEMI-K7MDENG"));
    });
    EXPECT_ANY_THROW(runTask(api().createS3Resource(create)));

    const std::optional<QString> zip =
        runTask(zipLogsInBackground(core::loggingDirectory(), QStringLiteral("secrets_logs.zip")));
    ASSERT_TRUE(zip);
    const std::vector<Entry> entries = readZip(*zip);
    QFile::remove(*zip);
    QByteArray all;
    for (const Entry& e : entries) {
        all += e.content;
    }
    EXPECT_TRUE(all.contains("https://store.lab.example")) << "the failure is in the zipped log";
    EXPECT_FALSE(all.contains("wJalrXUtnFEMI-K7MDENG"));
    EXPECT_FALSE(all.contains("AKIAIOSFODNN7EXAMPLE"));
}

TEST_F(ReportTest, OnlyWhenBothTheDepositAndTheReportFailIsAnErrorShown)
{
    struct Case {
        bool depositFails;
        bool reportFails;
        bool zipFails;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false}, {true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depositFails << c.reportFails << c.zipFails);
        report::Services s = services(logs.path());
        if (c.depositFails) {
            s.confirmDeposit = [](QString) -> QCoro::Task<> {
                throw std::runtime_error("confirm refused");
                co_return;
            };
        }
        QStringList reports;
        s.submitReport = [&reports, fails = c.reportFails](QString text) -> QCoro::Task<> {
            if (fails) {
                throw std::runtime_error("report refused");
            }
            reports << text;
            co_return;
        };
        if (c.zipFails) {
            s.zipLogs = [](QString) -> QCoro::Task<std::optional<QString>> {
                throw std::runtime_error("disk full");
                co_return std::nullopt;
            };
        }
        BugDialogContent content(s);
        content.reasonField()->setPlainText(QStringLiteral("why"));
        runTask(content.sendLogs());
        const bool bothFailed = c.depositFails && c.reportFails;
        EXPECT_EQ(content.isSent(), !bothFailed);
        QMessageBox* box = errorBox();
        EXPECT_EQ(box != nullptr, bothFailed);
        if (box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
            delete box;
        }
        EXPECT_FALSE(content.isSending());
        EXPECT_TRUE(content.sendButton()->isVisibleTo(&content) || content.isSent());
        EXPECT_TRUE(content.reasonField()->toPlainText().isEmpty());
        EXPECT_TRUE(zipsLeft().isEmpty());
        if (!c.reportFails) {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports.first().contains(QStringLiteral("): uploaded\n")), !c.depositFails);
        }
        if (c.depositFails) {
            EXPECT_TRUE(appLog().contains(QStringLiteral("Log deposit failed: ")));
        }
        if (c.reportFails) {
            EXPECT_TRUE(appLog().contains(QStringLiteral("Bug report email failed: ")));
        }
    }
}

TEST_F(ReportTest, TheDialogKeepsItsCloseButtonAfterSending)
{
    QWidget window;
    showReportDialog(&window, services(logs.path()));
    QPointer<QDialog> dialog;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("ReportDialog")) {
            dialog = qobject_cast<QDialog*>(w);
        }
    }
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto closeButton = [&]() -> QPushButton* {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Close")) {
                return b;
            }
        }
        return nullptr;
    };
    auto shownInside = [&](QWidget* w) {
        const QRect at(w->mapTo(dialog, QPoint(0, 0)), w->size());
        return w->isVisible() && w->height() >= w->sizeHint().height() && dialog->rect().contains(at);
    };
    ASSERT_TRUE(closeButton());
    EXPECT_TRUE(shownInside(closeButton()));
    auto* content = dialog->findChild<BugDialogContent*>();
    QSignalSpy finished(content, &BugDialogContent::sendingFinished);
    content->sendButton()->click();
    ASSERT_TRUE(finished.wait(20000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(content->isSent());
    ASSERT_TRUE(closeButton());
    EXPECT_TRUE(shownInside(closeButton()))
        << dialog->height() << " high, the button at " << closeButton()->mapTo(dialog, QPoint(0, 0)).y();
    closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST_F(ReportTest, ClosingTheDialogWhileSendingLetsTheSendingFinish)
{
    QWidget window;
    showReportDialog(&window, services(logs.path()));
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("ReportDialog")) {
            dialog = qobject_cast<QDialog*>(w);
        }
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Report a Bug or Suggest an Idea"));
    auto* content = dialog->findChild<BugDialogContent*>();
    ASSERT_TRUE(content);
    content->sendButton()->click();
    delete dialog;
    ASSERT_TRUE(waitUntil([&] { return server().state().bugReports.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return zipsLeft().isEmpty(); }));
    EXPECT_FALSE(errorBox());
}

}  // namespace
}  // namespace sondrix::ui::testing
