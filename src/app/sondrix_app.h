#pragma once
// The application object: the root of the view tree inside the main window. It applies the theme of the
// provided ThemeNotifier (again at every toggle, fading from the old look to the new one over 200 ms), holds the
// navigator with the launch screen as its first page and the three named routes, owns the stream of opened links, and
// answers the platform's request to exit: the local database is closed first, then the exit proceeds. THREADING: main
// thread only (a widget).
#include <functional>

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include "core/deep_link_source.h"
#include "ui/app/theme_fade.h"
#include "ui/links/launch_link.h"
#include "ui/widgets/app_services.h"

class QMainWindow;

namespace sondrix::core {
class ThemeNotifier;
}

namespace sondrix::ui {
class Navigator;
class FileOpenLinkFeeder;
}  // namespace sondrix::ui

namespace sondrix::app {

enum class ExitResponse { exit, cancel };

// Turns the window's close requests (quitting the application closes every window first) into the exit
// handler: the first request is held back until the handler has answered, then the window is closed
// again and this time let through.
class AppLifecycleListener : public QObject {
    Q_OBJECT
public:
    using ExitHandler = std::function<QCoro::Task<ExitResponse>()>;
    AppLifecycleListener(QWidget* window, ExitHandler onExitRequested);

    bool isExitPending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> answer();

    QPointer<QWidget> window_;
    ExitHandler onExitRequested_;
    bool pending_ = false;
    bool proceeding_ = false;
};

class SondrixApp : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Tamsel"); }

    // `theme` is provided by the caller and outlives the application object. The first page is `home`, the
    // launch screen when none is given. The exit listener watches the top-level window of `parent`, when
    // there is one. The screens get the process-wide services.
    explicit SondrixApp(core::ThemeNotifier* theme, QWidget* parent = nullptr, QWidget* home = nullptr);
    ~SondrixApp() override;

    // What every screen of the view tree is handed.
    const ui::AppServices& services() const { return services_; }

    ui::Navigator& navigator() const { return *navigator_; }
    core::DeepLinkSource& linkSource() { return links_; }
    // The link the program was started with: kept for the first home page of the run.
    ui::LaunchLink& launchLink() { return launchLink_; }
    AppLifecycleListener* lifecycleListener() const { return listener_; }
    // The fade of the last theme change (over the top-level window); none before the first change.
    ui::ThemeFade* themeFade() const { return fade_; }

    // Closes the local database (made now when nothing used it yet), prints "database disconnected" and
    // lets the exit proceed. Only the first call closes; later ones answer at once.
    QCoro::Task<ExitResponse> handleExitRequest();
    bool exitHandled() const { return exitHandled_; }

private:
    void applyTheme();
    void onThemeChanged();

    core::ThemeNotifier* theme_;
    ui::AppServices services_;
    core::DeepLinkSource links_;
    ui::LaunchLink launchLink_;
    ui::FileOpenLinkFeeder* feeder_;
    ui::Navigator* navigator_;
    AppLifecycleListener* listener_ = nullptr;
    QPointer<ui::ThemeFade> fade_;
    bool exitHandled_ = false;
};

// The process-wide instances of the services: the API client, the local database, the query selection and the
// preference store (each made on first use).
ui::AppServices processWideServices();

// The supported locales are English (Great Britain) and English (United States), in that order: the system
// locale when it is one of them, else the first.
QLocale supportedLocale(const QLocale& system);

// Provides a ThemeNotifier (owned by the window) above a new SondrixApp and makes it the window's content.
SondrixApp* callRunApp(QMainWindow& window);

}  // namespace sondrix::app
