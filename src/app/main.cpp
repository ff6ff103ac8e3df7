// Sondrix entry point: logs and licences, the plot-state store, the settings, then the styled window with
// the application object inside the error handlers.
#include <iostream>

#include <QMainWindow>

#include <QCoro/QCoroTask>

#include "app/sondrix_app.h"
#include "app/sondrix_application.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "core/settings_manager.h"
#include "ui/links/single_instance_link_channel.h"
#include "ui/signin/url_openers.h"

using namespace sondrix;

int main(int argc, char** argv)
{
    // Qt needs its application object before any timer or file watcher (the loggers use both), so the
    // toolkit binding comes first here.
    app::SondrixApplication application(argc, argv);
    app::SondrixApplication::setApplicationName(QStringLiteral("Sondrix"));

    // A start given a link (the desktop file's URL handler) hands it to the running instance and ends.
    const QStringList arguments = app::SondrixApplication::arguments();
    const QString linkChannel = ui::SingleInstanceLinkChannel::defaultServerName();
    if (arguments.size() > 1 && ui::SingleInstanceLinkChannel::passToRunningInstance(linkChannel, arguments.at(1))) {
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

    ui::SingleInstanceLinkChannel channel(&sondrixApp->linkSource());
    if (!channel.listen(linkChannel)) {
        std::cout << "links from other starts are not received: " << channel.errorString().toStdString() << std::endl;
    }

    const int code = app::SondrixApplication::exec();
    // The exit handler has run when the window was closed; an exit that bypassed it still closes the database.
    if (!sondrixApp->exitHandled()) {
        QCoro::waitFor(sondrixApp->handleExitRequest());
    }
    return code;
}
