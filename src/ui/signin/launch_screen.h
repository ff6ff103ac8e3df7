#pragma once
// The first page: shows the start-up that its LaunchController runs (the settings, the token store and the
// per-user preference store, the network, the stored server, a stored sign-in, the user's preferences) and
// replaces itself by the route the run ends with: "/homepage", "/login" or "/server_selection". While it runs
// it shows "Initializing Sondrix..."; a failure is shown with "Retry" (its text goes to the log only); an
// unopenable preference store gets its own view with a reset.
// THREADING: main thread only (a widget; its steps are coroutines on the main thread).
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "ui/signin/launch_controller.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace sondrix::ui {

class LaunchScreen : public QWidget {
    Q_OBJECT
public:
    // Starts the initialisation from the event loop, once the navigator that shows it is in place.
    // Without a connectivity watch the global one (connCheck) is used.
    explicit LaunchScreen(const AppServices& services, core::ConnCheck* connectivity = nullptr,
                          QWidget* parent = nullptr);

    // Runs the steps and navigates; a failure is logged and shown, never thrown.
    QCoro::Task<> initialize();

    enum class View { progress, error, storageError };
    View view() const { return view_; }
    bool isRunning() const { return running_; }
    // The first line on screen: "Initializing Sondrix...", or the heading of the error view shown.
    QString statusText() const;
    // The "Retry" of the storage error view while it is shown, else that of the general error view (hidden
    // unless that view is shown).
    QPushButton* retryButton() const;
    QPushButton* resetButton() const { return reset_; }
    QToolButton* logOutButton() const { return logOut_; }
    // Whether the last run confirmed the stored sign-in; empty until known.
    std::optional<bool> signedIn() const { return controller_->signedIn(); }
    LaunchController& controller() const { return *controller_; }

    // Asks, then resets the preference store and starts again.
    QCoro::Task<> confirmAndResetLocalData();

    static QString initializingText() { return QStringLiteral("Initializing Sondrix..."); }
    // The reset dialog's content (its title is "Reset user preferences") and the colour of its "Reset".
    static QString resetDialogText();
    static QColor resetActionColor();

private:
    void show(View view);

    AppServices services_;
    QWidget* buildErrorScreen();
    QWidget* buildStorageErrorScreen();

    LaunchController* controller_;
    QStackedWidget* body_;
    QPushButton* retry_;
    QPushButton* storageRetry_;
    QPushButton* reset_;
    QToolButton* logOut_;
    View view_ = View::progress;
    bool running_ = false;
    bool loggingOut_ = false;
};

}  // namespace sondrix::ui
