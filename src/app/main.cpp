// Sondrix entry point: logs and licences, the plot-state store, the settings, then the styled window with
// the application object inside the error handlers.
#include <iostream>

#include <QMainWindow>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "app/accessible_names.h"
#include "app/command_line.h"
#include "app/desktop_identity.h"
#include "app/scheme_handler.h"
#include "app/sondrix_app.h"
#include "app/sondrix_application.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "app/web_viewers_loader.h"
#include "core/app_logger.h"
#include "core/settings_manager.h"
#include "ui/links/single_instance_link_channel.h"
#include "ui/signin/url_openers.h"

using namespace sondrix;

namespace {

// Listens for the links of later starts; true when another start won the race for the channel since the
// question before and took the link.
bool listenOrHandOver(ui::SingleInstanceLinkChannel& channel, const QString& linkChannel, const QString& givenLink)
{
    if (channel.listen(linkChannel)) {
        return false;
    }
    if (channel.anotherInstanceAnswered() &&
        ui::SingleInstanceLinkChannel::passToRunningInstance(linkChannel, givenLink)) {
        return true;
    }
    std::cout << "links from other starts are not received: " << channel.errorString().toStdString() << std::endl;
    return false;
}

// Links from the desktop and from web views reach the app's link stream; the outside viewers are installed.
void routeLinks(app::SondrixApp* sondrixApp)
{
#ifdef Q_OS_LINUX
    // Links opened anywhere on the desktop reach this program (and through it the running instance).
    app::registerSchemeHandler(
        app::SondrixApplication::applicationFilePath(),
        [](const QString& problem) {
            if (!problem.isEmpty()) {
                core::logger().warning(QStringLiteral("dataset links may not reach Sondrix: ") + problem);
            }
        },
        sondrixApp);
#endif
    // Dataset links clicked in a web view open here, through the same stream as links from outside.
    const QPointer<core::DeepLinkSource> linkSource(&sondrixApp->linkSource());
    // The web engine and the PDF library are opened only when the first such file is shown.
    app::installWebViewers([linkSource](const QString& link) {
        if (linkSource) {
            linkSource->publish(link);
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // "--version" answers on the terminal, before any window, store or single-instance channel exists.
    if (const std::optional<int> code = app::answerInformationOptions(argc, argv)) {
        return *code;
    }
    // Qt needs its application object before any timer or file watcher (the loggers use both), so the
    // toolkit binding comes first here.
    app::SondrixApplication application(argc, argv);
    app::SondrixApplication::setApplicationName(QStringLiteral("Sondrix"));
    app::identifyToDesktop();
    app::nameIconButtonsFromToolTips(application);

    // One instance per user and base folder: a later start hands over what it was given (a link, or the
    // report that it could not be passed) and ends before it opens any store.
    const QStringList arguments = app::SondrixApplication::arguments();
    const QString givenLink = arguments.size() > 1 ? arguments.at(1) : QString();
    const QString linkChannel = ui::SingleInstanceLinkChannel::defaultServerName();
    if (ui::SingleInstanceLinkChannel::passToRunningInstance(linkChannel, givenLink)) {
        std::cout << "Sondrix is already running: handed over to it" << std::endl;
        return 0;
    }
    ui::SingleInstanceLinkChannel channel;
    if (listenOrHandOver(channel, linkChannel, givenLink)) {
        return 0;
    }

    app::setUpLogsAndLicenses();

    if (!QCoro::waitFor(app::openPlotStateStore())) {
        app::SondrixApplication::closeAllWindows();
        return app::failedStartExitCode;
    }

    // The theme starts from the stored dark-mode flag, so the settings are open before the window.
    QCoro::waitFor(core::SettingsManager::init());

    // The API client reaches the browser, the preferences and the signed-in subject through these.
    ui::installSignInHooks();

    QMainWindow window;
    app::configureWindow(window);

    app::SondrixApplication::installProcessErrorHandlers();
    app::quitOnTerminationSignal();
    app::SondrixApp* sondrixApp = app::callRunApp(window);

    channel.setSource(&sondrixApp->linkSource());
    // The first start's own link waits for the home page (after the launch, server and sign-in screens).
    sondrixApp->launchLink().keep(givenLink);
    routeLinks(sondrixApp);

    const int code = app::SondrixApplication::exec();
    // The exit handler has run when the window was closed; an exit that bypassed it still closes the database.
    if (!sondrixApp->exitHandled()) {
        QCoro::waitFor(sondrixApp->handleExitRequest());
    }
    return code;
}
