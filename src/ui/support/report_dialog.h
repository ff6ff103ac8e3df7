#pragma once
// The bug report: the recent log files are zipped on a worker, deposited on the server (create, upload to the
// signed address, confirm) and a report naming the deposit is submitted. The sequence lives in
// report::sendLogs over injected services, so that it runs without the dialog; BugDialogContent only draws.
// THREADING: main thread only, except the zipping (see log_archive.h).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace sondrix::ui {

namespace report {

// Puts the zip behind the signed address; true only once the upload went through.
using Uploader = std::function<QCoro::Task<bool>(QUrl signedUrl, QString zipPath)>;

struct Services {
    // The zip path, or none when there are no logs to zip.
    std::function<QCoro::Task<std::optional<QString>>(QString zipName)> zipLogs;
    // None when the server answers without a body.
    std::function<QCoro::Task<std::optional<rest::UserLogUploadInfo>>(QString fileName, QString reason)> createDeposit;
    Uploader upload;
    std::function<QCoro::Task<>(QString key)> confirmDeposit;
    std::function<QCoro::Task<>(QString description)> submitReport;
    // The signed-in user's id, or none.
    std::function<std::optional<QString>()> userId;
};

// The log folder zipped on a worker, the server of the API client of `app`, and the process-wide uploader.
Services defaultServices(const AppServices& app);

// The uploader the default services use. Until the verified storage upload is installed here, the
// deposit fails (logged) and the report says so.
Uploader& defaultUploader();

// The id of the user signed in through `api`, or none.
std::optional<QString> signedInUserId(const client::ApiClient& api);

// The report's text, each line ended by a line break.
QString bugReportText(const QString& reason, const QString& zipName, bool deposited,
                      const std::optional<QString>& userId);

// Creates the deposit (also without a zip), uploads and confirms it; false on any failure (logged).
QCoro::Task<bool> depositLogs(Services services, std::optional<QString> zipPath, QString zipName, QString reason);

// The whole sending: zip, deposit, report. Throws "Log upload and bug report email both failed" when neither
// went through. The zip is deleted in every case.
QCoro::Task<> sendLogs(Services services, QString zipName, QString reason);

}  // namespace report

class BugDialogContent : public QWidget {
    Q_OBJECT
public:
    explicit BugDialogContent(report::Services services, QWidget* parent = nullptr);

    QPlainTextEdit* reasonField() const { return reason_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* progressText() const { return progress_; }
    bool isSending() const { return sending_; }
    bool isSent() const { return sent_; }

    QCoro::Task<> sendLogs();

signals:
    // A sending has ended, whatever its outcome.
    void sendingFinished();

private:
    void addIssueTrackerRow(QVBoxLayout* column, QWidget* body);
    QWidget* buildSendForm();
    void redraw();

    report::Services services_;
    QPlainTextEdit* reason_;
    QPushButton* send_;
    QLabel* progress_;
    QStackedWidget* stack_;
    bool sending_ = false;
    bool sent_ = false;
};

// Opens the modal "Report a Bug or Suggest an Idea" dialog over `context` and returns at once.
void showReportDialog(QWidget* context, report::Services services);

}  // namespace sondrix::ui
