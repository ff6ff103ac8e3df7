#pragma once
// The first page: finishes the start-up and replaces itself by a named route. The steps it runs so far:
// the settings, the per-user preference store in "nosql" and a connectivity check ("No internet
// connection" unless connected); then "/server_selection" when no server is chosen, else "/login". While
// it runs it shows "Initializing Sondrix..."; a failure is logged and shown with a "Retry" button.
// THREADING: main thread only (a widget; its steps are coroutines on the main thread).
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sondrix::core {
class ConnCheck;
}

namespace sondrix::ui {

class LaunchScreen : public QWidget {
    Q_OBJECT
public:
    // Starts the initialisation from the event loop, once the navigator that shows it is in place.
    // Without a connectivity watch the global one (connCheck) is used.
    explicit LaunchScreen(core::ConnCheck* connectivity = nullptr, QWidget* parent = nullptr);

    // Runs the steps and navigates; a failure is logged and shown, never thrown.
    QCoro::Task<> initialize();

    bool isRunning() const { return running_; }
    // The text on screen: "Initializing Sondrix..." or the error message.
    QString statusText() const;
    QPushButton* retryButton() const { return retry_; }

    static QString initializingText() { return QStringLiteral("Initializing Sondrix..."); }

private:
    void showRunning();
    void showError(const QString& message);

    core::ConnCheck* connectivity_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* retry_;
    bool running_ = false;
};

}  // namespace sondrix::ui
