/*
 * Lets a user send the recent logs with a reason. BugDialogContent::sendLogs() awaits
 * report::sendLogs(), which zips the logs, deposits them (create the deposit, upload to its signed
 * address, confirm by key) and then submits a report text that says how the deposit went. Each
 * outside step is a callable in Services, which defaultServices() fills with the real ones. A
 * failed step is logged and the report is still tried, so the dialog shows an error only when
 * deposit and report both failed. The widgets follow two flags, sending_ and sent_, through
 * redraw().
 */
#include "ui/support/report_dialog.h"

#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "client/api_client.h"
#include "client/file_uploader.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/signin/url_openers.h"
#include "ui/support/log_archive.h"
#include "ui/support/support_dialogs.h"
#include "ui/support/updates_dialog.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui {

namespace report {

namespace {

// Call this only from inside a catch block: it reads the text of the exception being handled.
void logFailure(const QString& message)
{
    core::logger().error(message, core::currentExceptionText(), core::StackTrace::capture());
}

// The zip behind the signed address through the plain client (no sign-in headers go to the store).
QCoro::Task<bool> signedLinkUploader(QUrl signedUrl, QString zipPath)
{
    rest::http::HttpClient& plain = client::ApiClient::httpClient();
    const client::UploadResult result = co_await client::uploadFileWithRetry(plain, zipPath, signedUrl);
    if (!result.uploaded()) {
        // A failed upload is reported as a result, not thrown, so its message would be lost if it
        // were not logged here.
        core::logger().error(QStringLiteral("Log deposit upload failed: ") + result.message);
    }
    co_return result.uploaded();
}

// Deletes the zip when the sending ends, however it ends.
struct ZipRemover {
    std::optional<QString> path;
    ~ZipRemover()
    {
        if (path) {
            QFile::remove(*path);
        }
    }
};

}  // namespace

Uploader& defaultUploader()
{
    // One instance for the whole program, returned by reference: assigning to it changes the
    // uploader of later sends.
    static Uploader uploader = &signedLinkUploader;
    return uploader;
}

Services defaultServices(const AppServices& app)
{
    // The lambdas below keep this raw pointer, so the client must outlive the Services object and
    // the sends started from it.
    client::ApiClient* api = app.api;
    Services s;
    s.zipLogs = [](QString zipName) -> QCoro::Task<std::optional<QString>> {
        QString folder = core::loggingDirectory();
        co_return co_await zipLogsInBackground(folder, zipName);
    };
    // The lambda is itself a coroutine, and its captures live in the lambda object, not in the
    // coroutine frame. The Services object must therefore stay alive while a task from it is
    // running; depositLogs() and sendLogs() hold theirs by value.
    s.createDeposit = [api](QString fileName, QString reason) -> QCoro::Task<std::optional<rest::UserLogUploadInfo>> {
        const auto logs = api->getLogsApi();
        auto reply = co_await logs.depositLogCreateApiV2LogsDepositCreatePost(fileName, reason);
        co_return reply.data;
    };
    s.upload = [](QUrl signedUrl, QString zipPath) -> QCoro::Task<bool> {
        // Looked up at each upload, so an uploader replaced after defaultServices() still takes
        // effect. The copy keeps the callable alive during the wait.
        Uploader uploader = defaultUploader();
        co_return co_await uploader(signedUrl, zipPath);
    };
    s.confirmDeposit = [api](QString key) -> QCoro::Task<> {
        const auto logs = api->getLogsApi();
        co_await logs.depositLogConfirmApiV2LogsDepositConfirmPost(key);
    };
    s.submitReport = [api](QString description) -> QCoro::Task<> {
        co_await client::submitBugReport(description, *api);
    };
    s.userId = [api] { return signedInUserId(*api); };
    return s;
}

std::optional<QString> signedInUserId(const client::ApiClient& api)
{
    const auto& user = api.signedInUser();
    if (!user) {
        return std::nullopt;
    }
    return (*user)->sub;
}

// Builds the text line by line, each ending in a newline. With an empty reason and a failed
// deposit, the first line is "Log submission" and the deposit line ends in "FAILED". A missing
// user or server is written as "null".
QString bugReportText(const QString& reason, const QString& zipName, bool deposited,
                      const std::optional<QString>& userId)
{
    const auto& server = client::currentServer();
    const QString lines[] = {
        reason.isEmpty() ? QStringLiteral("Log submission") : reason,
        QString(),
        QStringLiteral("---"),
        QStringLiteral("App version: ") + core::sondrixVersion(),
        QStringLiteral("User: ") + userId.value_or(QStringLiteral("null")),
        QStringLiteral("Server: ") + (server ? server->corvane_url : QStringLiteral("null")),
        QStringLiteral("Log deposit (") + zipName + QStringLiteral("): ") +
            (deposited ? QStringLiteral("uploaded") : QStringLiteral("FAILED")),
        QStringLiteral("Attached logs: none (attachments disabled, fetch the logs from the deposit above)"),
    };
    QString text;
    for (const QString& line : lines) {
        text += line + u'\n';
    }
    return text;
}

// True only when the deposit was created, uploaded and confirmed. Exceptions end here as false, so
// sendLogs() can go on to the report.
QCoro::Task<bool> depositLogs(Services services, std::optional<QString> zipPath, QString zipName, QString reason)
{
    try {
        const auto info = co_await services.createDeposit(zipName, reason);
        // Tested after the creation, so a deposit with its reason is registered even if zipping
        // gave no file.
        if (!info || !zipPath) {
            co_return false;
        }
        const QUrl url((*info)->url);
        const QString path = *zipPath;
        const bool uploaded = co_await services.upload(url, path);
        if (!uploaded) {
            co_return false;
        }
        const QString key = (*info)->key;
        // If this throws, the file has been uploaded but the deposit still counts as failed, and
        // the report says so.
        co_await services.confirmDeposit(key);
        co_return true;
    } catch (...) {
        logFailure(QStringLiteral("Log deposit failed: "));
    }
    co_return false;
}

// Throws only when neither way worked. Both the deposit and the report are tried on every call,
// whatever happened before.
QCoro::Task<> sendLogs(Services services, QString zipName, QString reason)
{
    std::optional<QString> zipPath;
    try {
        zipPath = co_await services.zipLogs(zipName);
    } catch (...) {
        // A zip that could not be made counts as none: the deposit still tells the server, the report says so.
        logFailure(QStringLiteral("Zipping the logs failed: "));
    }
    // Set up before the first step that uses the zip, so the file is removed on a normal end and
    // when the exception below leaves the coroutine. It also goes when the upload failed; another
    // attempt makes a new zip.
    const ZipRemover remover{zipPath};

    const bool deposited = co_await depositLogs(services, zipPath, zipName, reason);
    bool reported = true;
    try {
        const QString text =
            bugReportText(reason, zipName, deposited, services.userId ? services.userId() : std::nullopt);
        co_await services.submitReport(text);
    } catch (...) {
        logFailure(QStringLiteral("Bug report email failed: "));
        reported = false;
    }
    // A deposit without a report, or a report without a deposit, counts as success: in either case
    // something reached the other side.
    if (!deposited && !reported) {
        throw std::runtime_error("Log upload and bug report email both failed");
    }
}

}  // namespace report

namespace {

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

void showSendError(QWidget* over)
{
    auto* box = new QMessageBox(over);
    box->setObjectName(QStringLiteral("reportErrorDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Error"));
    box->setTextFormat(Qt::PlainText);
    box->setText(
        QStringLiteral("Sorry, something went wrong uploading your logs, please try again later or get in "
                       "touch with us."));
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // open() does not block, so the caller carries on while the box is showing; the box deletes
    // itself when closed.
    box->open();
}

}  // namespace

BugDialogContent::BugDialogContent(report::Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("BugDialogContent"));
    setMaximumWidth(600);
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    column->addWidget(wrapped(QStringLiteral("Help us improve sondrix by reporting bugs or suggesting new ideas. "
                                             "\nWith your input we can create an even better Sondrixing experience!"),
                              body));
    addIssueTrackerRow(column, body);

    // Must exist before buildSendForm(), which uses it as parent. The order of the pages matters
    // too: redraw() picks the form as 0 and the thanks as 1.
    stack_ = new QStackedWidget(body);
    QWidget* form = buildSendForm();
    stack_->addWidget(form);
    QLabel* thanks = wrapped(QStringLiteral("Thanks for sending your logs, we will get back to you soon!"), stack_);
    thanks->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack_->addWidget(thanks);
    column->addWidget(stack_);

    auto* openFolder = new QPushButton(icons::IconProvider::named(QStringLiteral("description")),
                                       QStringLiteral("Open logs folder"), body);
    openFolder->setFlat(true);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press this one.
    openFolder->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(openFolder);
    folderRow->addStretch(1);
    column->addLayout(folderRow);
    connect(openFolder, &QPushButton::clicked, this, [] { core::detach(openFileExplorer(core::loggingDirectory())); });
    // send_ is set by buildSendForm(), so this connection has to come after that call.
    connect(send_, &QPushButton::clicked, this, [this] { core::detach(sendLogs()); });

    scroll->setWidget(body);
    // As tall as the content plus 8, but at most 560: a hint of 400 gives 408, while a hint of 700
    // gives 560 and the rest scrolls.
    scroll->setMinimumHeight(qMin(560, body->sizeHint().height() + 8));
    // Comes last, as it needs the widgets made above; it hides the progress text at the start.
    redraw();
}

// The link to the issue tracker, centred, with the idea icon beside it.
void BugDialogContent::addIssueTrackerRow(QVBoxLayout* column, QWidget* body)
{
    auto* github = new QPushButton(icons::IconProvider::named(QStringLiteral("bug_report")),
                                   QStringLiteral("Open GitHub Page"), body);
    github->setAutoDefault(false);
    github->setLayoutDirection(Qt::LeftToRight);
    auto* githubRow = new QHBoxLayout;
    // The equal stretches on both sides keep the button and the icon centred.
    githubRow->addStretch(1);
    githubRow->addWidget(github);
    auto* idea = new IconLabel(QStringLiteral("lightbulb"), 18, body);
    githubRow->addWidget(idea);
    githubRow->addStretch(1);
    column->addLayout(githubRow);
    connect(github, &QPushButton::clicked, this, [] { ssoUrlOpener().openUrl(QUrl(issueTrackerUrl())); });
}

// The page with the reason field and "Send latest logs" (or the progress text while sending).
QWidget* BugDialogContent::buildSendForm()
{
    auto* form = new QWidget(stack_);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* title = wrapped(QStringLiteral("Send us your logs"), form);
    setTextRole(title, TextRole::pageHeading);
    formColumn->addWidget(title);
    QLabel* lead = wrapped(
        QStringLiteral("Send us the logs of the past 10 days, such that we can fix bugs more effectively."), form);
    lead->setContentsMargins(0, 4, 0, 4);
    formColumn->addWidget(lead);
    QLabel* note = wrapped(QStringLiteral("Note: when submitting, your log files (which by design do not contain "
                                          "sensitive information) will leave your organization and be sent by email "
                                          "to the sondrix developers to help debug the issue."),
                           form);
    QFont nf = note->font();
    nf.setItalic(true);
    nf.setPixelSize(12);
    note->setFont(nf);
    formColumn->addWidget(note);
    reason_ = new QPlainTextEdit(form);
    reason_->setObjectName(QStringLiteral("reasonField"));
    reason_->setPlaceholderText(
        QStringLiteral("The reason why you are sending the logs, or link to the github issue."));
    const int line = reason_->fontMetrics().lineSpacing();
    // Room for about three lines: with a line spacing of 16 this is 60 pixels. The field can grow
    // up to 300.
    reason_->setMinimumHeight(line * 3 + 12);
    reason_->setMaximumHeight(300);
    reason_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    formColumn->addWidget(reason_);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    // Shares its row with the send button; redraw() shows one of the two at a time.
    progress_ = wrapped(QStringLiteral("Preparing log files and uploading..."), form);
    progress_->setWordWrap(false);
    sendRow->addWidget(progress_);
    send_ =
        new QPushButton(icons::IconProvider::named(QStringLiteral("send")), QStringLiteral("Send latest logs"), form);
    send_->setAutoDefault(false);
    sendRow->addWidget(send_);
    formColumn->addLayout(sendRow);
    return form;
}

// Brings the widgets in line with sent_ and sending_, so call it after changing either. Once sent_
// is set, the thanks page replaces the form.
void BugDialogContent::redraw()
{
    stack_->setCurrentIndex(sent_ ? 1 : 0);
    progress_->setVisible(sending_);
    send_->setVisible(!sending_);
}

QCoro::Task<> BugDialogContent::sendLogs()
{
    // Keeps one send at a time. The flag is set before the first co_await, so a second click
    // already finds it.
    if (sending_) {
        co_return;
    }
    // The dialog can be closed while sending, which destroys this widget. Everything needed for
    // the send is therefore copied into locals before the wait, and members are touched afterwards
    // only through `self`.
    QPointer<BugDialogContent> self(this);
    const QString zipName =
        logZipName(QDate::currentDate(), services_.userId ? services_.userId() : std::optional<QString>());
    const QString reason = reason_->toPlainText();
    sending_ = true;
    redraw();
    // Copied because services_ goes away with the widget, while the send runs on to its end.
    report::Services services = services_;
    bool succeeded = true;
    try {
        co_await report::sendLogs(services, zipName, reason);
    } catch (...) {
        succeeded = false;
        // Logged before the widget is checked, so a failure is recorded even if the dialog has
        // been closed.
        core::logger().error(core::currentExceptionText() + QStringLiteral(" \n") +
                             core::StackTrace::capture().toString());
    }
    if (!self) {
        co_return;
    }
    if (succeeded) {
        self->sent_ = true;
    } else {
        // Returns at once, so the form is reset below while the error box is still open.
        showSendError(self);
    }
    self->sending_ = false;
    self->reason_->clear();
    self->redraw();
    // Sent after success and failure alike, once the widgets show the final state, but not when
    // the dialog was closed during the send.
    emit self->sendingFinished();
}

void showReportDialog(QWidget* context, report::Services services)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("ReportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Report a Bug or Suggest an Idea"));
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    // The dialog owns the content, so closing it also destroys the widget that sendLogs() may
    // still be waiting in.
    column->addWidget(new BugDialogContent(std::move(services), dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui
