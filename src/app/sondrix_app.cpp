/*
 * Builds the main widget with its theme, services and navigator, and holds back the window's close
 * until the database has been closed. A close event goes from AppLifecycleListener to
 * handleExitRequest; once that answers with exit, the listener closes the window a second time and
 * lets the event through. Theme changes arrive by signal and are applied to the whole application.
 */
#include "app/sondrix_app.h"

#include <iostream>

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "browser/dataset_repository.h"
#include "browser/local_db_manager.h"
#include "browser/preference_store.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/theme.h"
#include "core/uncaught_errors.h"
#include "ui/app/app_routes.h"
#include "ui/app/navigator.h"
#include "ui/app/theme_fade.h"
#include "ui/links/file_open_link_feeder.h"
#include "ui/signin/launch_screen.h"

namespace sondrix::app {

AppLifecycleListener::AppLifecycleListener(QWidget* window, ExitHandler onExitRequested)
    : QObject(window), window_(window), onExitRequested_(std::move(onExitRequested))
{
    if (window_) {
        window_->installEventFilter(this);
    }
}

bool AppLifecycleListener::eventFilter(QObject* watched, QEvent* event)
{
    // Only the close that answer() queues itself passes, marked by `proceeding_`. Further close
    // events during a pending answer are held back too, but start no second request.
    if (watched != window_ || event->type() != QEvent::Close || proceeding_) {
        return QObject::eventFilter(watched, event);
    }
    event->ignore();
    if (!pending_) {
        pending_ = true;
        core::detach(answer());
    }
    return true;
}

QCoro::Task<> AppLifecycleListener::answer()
{
    // The window may be destroyed while the handler is awaited, taking this child object with it,
    // so `self` is checked before any member is touched again.
    QPointer<AppLifecycleListener> self(this);
    ExitResponse response = ExitResponse::cancel;
    try {
        response = co_await onExitRequested_();
    } catch (...) {
        if (self) {
            // Without this reset a failed request would leave later close events swallowed, with
            // no new request started.
            pending_ = false;
        }
        throw;  // reported by the detached task
    }
    if (!self) {
        co_return;
    }
    pending_ = false;
    // A cancel leaves the window open, and the next close event asks again.
    if (response == ExitResponse::exit && window_) {
        proceeding_ = true;
        // Queued: the window is still inside the close request that was held back.
        QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
    }
}

SondrixApp::SondrixApp(core::ThemeNotifier* theme, QWidget* parent, QWidget* home)
    : QWidget(parent),
      theme_(theme),
      services_(processWideServices()),
      feeder_(new ui::FileOpenLinkFeeder(&links_, this))
{
    setObjectName(QStringLiteral("SondrixApp"));
    // Locale, style and theme are set before the navigator is built, so its screens start with
    // them.
    QLocale::setDefault(supportedLocale(QLocale::system()));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    applyTheme();
    connect(theme_, &core::ThemeNotifier::changed, this, &SondrixApp::onThemeChanged);

    ui::RouteServices routes;
    routes.app = services_;
    // The routes receive addresses of this object's members and may use them only while it lives.
    routes.links = &links_;
    routes.launchLink = &launchLink_;
    navigator_ = new ui::Navigator(ui::appRoutes(routes), home ? home : new ui::LaunchScreen(services_), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);
    core::navigatorKey().attach(navigator_);

    // Close events go to the top-level window, so the filter sits there. Without a parent no
    // listener exists and closing is not held back.
    if (parent) {
        listener_ = new AppLifecycleListener(parent->window(), [this] { return handleExitRequest(); });
    }
}

SondrixApp::~SondrixApp()
{
    core::navigatorKey().detach(navigator_);
}

void SondrixApp::applyTheme()
{
    const core::Theme theme = theme_->getTheme();
    QApplication::setPalette(theme.palette);
    qApp->setStyleSheet(theme.styleSheet);
}

void SondrixApp::onThemeChanged()
{
    QWidget* host = window();
    // The fade belongs to one top-level window; when this widget has moved to another, the old
    // fade is deleted and a new one made.
    if (!fade_ || fade_->parentWidget() != host) {
        delete fade_;
        fade_ = new ui::ThemeFade(host);
    }
    fade_->start();  // pictures the old look before the new palette is applied
    applyTheme();
}

QCoro::Task<ExitResponse> SondrixApp::handleExitRequest()
{
    if (exitHandled_) {
        co_return ExitResponse::exit;
    }
    // Set before the await, so a second request arriving during the close returns exit at once
    // instead of closing the database again.
    exitHandled_ = true;
    try {
        co_await browser::LocalDbManager::instance().close();
    } catch (...) {
        // The exit goes on: a database that cannot be closed must not keep the application open.
        core::logger().error(QStringLiteral("Error closing the local database: "), core::currentExceptionText());
    }
    std::cout << "database disconnected" << std::endl;
    co_return ExitResponse::exit;
}

ui::AppServices processWideServices()
{
    ui::AppServices services;
    services.api = &client::ApiClient::instance();
    // Passed as a function, so the instance is looked up on use and not while the services are
    // gathered.
    services.localDb = []() -> browser::LocalDbManager& { return browser::LocalDbManager::instance(); };
    services.repository = browser::DatasetRepository::processDefault();
    services.querySelection = &browser::QuerySelectionNotifier::instance();
    services.preferences = &browser::preferenceStore();
    return services;
}

QLocale supportedLocale(const QLocale& system)
{
    // Both language and territory must match: en_US keeps US English, while en_AU, de_DE and es_US
    // all get UK English.
    if (system.language() == QLocale::English && system.territory() == QLocale::UnitedStates) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// The window owns both the notifier and the returned widget, so the pointer is valid only as long
// as `window`.
SondrixApp* callRunApp(QMainWindow& window)
{
    auto* theme = new core::ThemeNotifier(&window);
    auto* app = new SondrixApp(theme, &window);
    window.setWindowTitle(SondrixApp::title());
    window.setCentralWidget(app);
    return app;
}

}  // namespace sondrix::app
