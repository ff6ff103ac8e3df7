/*
 * Holds a stack of three views and switches between them by the outcome of
 * LaunchController::run(). initialize() is the common entry: the timer in the constructor, both
 * retry buttons and the end of a reset go through it, and running_ keeps it to one run at a time.
 * Its coroutines can outlast the widget, so they hold a QPointer and test it after a wait before
 * they touch members. The screen is left through the navigator or through the API client's
 * sign-out calls.
 */
#include "ui/signin/launch_screen.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/preference_store.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/widgets/theme_roles.h"
#include "ui/windowbar/window_bar.h"

namespace sondrix::ui {

namespace {

// The label is created without a parent; the layout it is added to gives it one. Plain text keeps
// markup characters in a message from being interpreted.
QLabel* centred(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (bold) {
        setTextRole(label, TextRole::strong);
    }
    return label;
}

}  // namespace

// The controller is a child of the screen and is destroyed with it, which makes a run that is
// still suspended end as abandoned.
LaunchScreen::LaunchScreen(const AppServices& services, core::ConnCheck* connectivity, QWidget* parent)
    : QWidget(parent), services_(services), controller_(new LaunchController(services, connectivity, this))
{
    setObjectName(QStringLiteral("LaunchScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    logOut_ = new QToolButton;
    logOut_->setObjectName(QStringLiteral("logOutButton"));
    logOut_->setToolTip(QStringLiteral("Log out"));
    logOut_->setAutoRaise(true);
    logOut_->setIconSize(QSize(18, 18));
    logOut_->setIcon(icons::IconProvider::named(QStringLiteral("logout")));
    connect(logOut_, &QToolButton::clicked, this, [this] {
        // Set before the sign-out starts, so that a launch run finishing in the meantime already
        // sees it and does not navigate.
        loggingOut_ = true;
        core::detach(services_.server().logOut());
    });
    layout->addWidget(buildWindowTitleBar(services_, this, {logOut_}));

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->addStretch();
    auto* label = centred(initializingText());
    label->setObjectName(QStringLiteral("status"));
    progressLayout->addWidget(label);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // busy indicator
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    progressLayout->addStretch();
    // The pages must be added in the order of the View enumerators, because show() uses the
    // enumerator as the index: progress is 0, error is 1, storageError is 2.
    body_->addWidget(progress);
    body_->addWidget(buildErrorScreen());
    body_->addWidget(buildStorageErrorScreen());

    // A zero timeout fires only once control is back in the event loop. With `this` as context the
    // call is dropped if the screen is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        core::detach(initialize());
        browser::preferenceStore().attachAutoSave();
    });
}

QWidget* LaunchScreen::buildErrorScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(centred(QStringLiteral("Something went wrong while initializing Sondrix.")));
    layout->addWidget(
        centred(QStringLiteral("Please check your internet connection, network settings (including VPN "
                               "if required), and verify that the target server is accessible and "
                               "running.")));
    layout->addWidget(centred(QStringLiteral("If the problem persists, please log out and log in again.")));
    retry_ = new QPushButton(icons::IconProvider::named(QStringLiteral("refresh")), QString());
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setToolTip(QStringLiteral("Retry"));
    retry_->setFlat(true);
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    layout->addStretch();
    // Needs no check of its own against repeated clicks: initialize() returns at once while a run
    // is going on, and otherwise switches to the progress view, which takes the button off the
    // screen.
    connect(retry_, &QPushButton::clicked, this, [this] { core::detach(initialize()); });
    return screen;
}

QWidget* LaunchScreen::buildStorageErrorScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(centred(QStringLiteral("The user preferences database could not be opened."), true));
    layout->addWidget(centred(
        QStringLiteral("This usually happens after switching between different app versions (the stored preferences "
                       "are from a newer version than this one).\n\nYou can reset the user preferences database to "
                       "continue. This only clears your local preferences and \"last viewed file\" history — it does "
                       "NOT affect any of your datasets or files on the server.")));
    auto* row = new QHBoxLayout;
    row->addStretch();
    reset_ = new QPushButton(icons::IconProvider::named(QStringLiteral("delete")),
                             QStringLiteral("Reset user preferences and continue"));
    reset_->setObjectName(QStringLiteral("resetButton"));
    storageRetry_ = new QPushButton(icons::IconProvider::named(QStringLiteral("refresh")), QStringLiteral("Retry"));
    storageRetry_->setObjectName(QStringLiteral("storageRetryButton"));
    row->addWidget(reset_);
    row->addWidget(storageRetry_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(reset_, &QPushButton::clicked, this, [this] { core::detach(confirmAndResetLocalData()); });
    connect(storageRetry_, &QPushButton::clicked, this, [this] { core::detach(initialize()); });
    return screen;
}

QString LaunchScreen::statusText() const
{
    // The two error headings repeat the label texts in buildErrorScreen() and
    // buildStorageErrorScreen(); change them together.
    switch (view_) {
        case View::progress:
            return initializingText();
        case View::error:
            return QStringLiteral("Something went wrong while initializing Sondrix.");
        case View::storageError:
            return QStringLiteral("The user preferences database could not be opened.");
    }
    return {};
}

QPushButton* LaunchScreen::retryButton() const
{
    return view_ == View::storageError ? storageRetry_ : retry_;
}

// This overload hides QWidget::show() in the class, so making a LaunchScreen itself visible
// through its own type needs the qualified QWidget::show().
void LaunchScreen::show(View view)
{
    view_ = view;
    body_->setCurrentIndex(static_cast<int>(view));
}

QCoro::Task<> LaunchScreen::initialize()
{
    if (running_) {
        co_return;
    }
    // Set before the first wait, so a second call that arrives while this one is suspended returns
    // without starting another run.
    running_ = true;
    show(View::progress);
    QPointer<LaunchScreen> self(this);
    client::ApiClient& api = services_.server();
    // No try block is needed around the run, since it reports failures through the outcome.
    const LaunchController::Result result = co_await controller_->run();
    // A screen that went meanwhile (its "Log out" replaced it) decides nothing more: a sign-out during the
    // launch must never end on the home page.
    if (!self || loggingOut_) {
        co_return;
    }
    // Cleared before the outcome is handled: the error views need it false for their retry buttons
    // to work, and after a navigation the member may no longer exist.
    running_ = false;
    switch (result.outcome) {
        case LaunchController::Outcome::error:
            show(View::error);
            co_return;
        case LaunchController::Outcome::storageError:
            show(View::storageError);
            co_return;
        case LaunchController::Outcome::abandoned:
            co_return;
        case LaunchController::Outcome::changeServer:
            // When the call succeeds nothing more is done here; only the failing path removes the
            // server info and changes the route itself.
            try {
                co_await api.changeServer();
            } catch (...) {
                // A sign-out that fails (for example without a credential service) must not keep the user on
                // the launch screen: the server selection needs nothing of it.
                core::logger().error(QStringLiteral("Sign-out before the server selection failed: ") +
                                     core::currentExceptionText());
                core::SettingsManager::removeServerInfo();
                if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
                    navigator->pushReplacementNamed(QStringLiteral("/server_selection"));
                }
            }
            co_return;
        case LaunchController::Outcome::route:
            // Without a current navigator the route is dropped and the progress view stays. The
            // route string belongs to the coroutine frame, not to the screen, so it outlives the
            // widget during the call.
            if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
                navigator->pushReplacementNamed(result.route);  // destroys this screen
            }
            co_return;
    }
}

QString LaunchScreen::resetDialogText()
{
    return QStringLiteral(
        "This clears your local preferences and \"last viewed file\" history so the app can start with a fresh "
        "user preferences database. Your datasets and files on the server are not affected.\n\nContinue?");
}

QColor LaunchScreen::resetActionColor()
{
    return roleColor(ColorRole::error);
}

QCoro::Task<> LaunchScreen::confirmAndResetLocalData()
{
    QPointer<LaunchScreen> self(this);
    // The box is a child of the screen and can go with it, so both are held by QPointer across the
    // wait.
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("resetDialog"));
    box->setWindowTitle(QStringLiteral("Reset user preferences"));
    box->setTextFormat(Qt::PlainText);
    box->setText(resetDialogText());
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("resetConfirmButton"));
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(resetActionColor().name()));
    // open() returns immediately, unlike exec(), so no nested event loop runs; the coroutine waits
    // for the finished signal instead.
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    // Compares the clicked button, because the result code of a message box with custom buttons
    // does not tell which one it was. Cancel or Escape therefore counts as no. The pointers are
    // tested first, so a box that has gone is not read.
    const bool confirmed = self && box && box->clickedButton() == yes;
    if (box) {
        // The box has no delete-on-close attribute and would otherwise stay until the screen goes.
        // The deletion is deferred because the coroutine may be resumed from inside the box's own
        // signal.
        box->deleteLater();
    }
    if (!confirmed) {
        co_return;
    }
    try {
        co_await core::StorageService::instance().resetStore();
    } catch (...) {
        // A failed reset is logged and does not stop the restart below: if the store still cannot
        // be opened, the new run ends in the storage error view again.
        core::logger().error(
            QStringLiteral("Failed to reset local data store: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
    }
    // The reset was a second wait, so the screen has to be checked once more before its member
    // function is called.
    if (self) {
        co_await initialize();
    }
}

}  // namespace sondrix::ui
