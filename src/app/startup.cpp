#include "app/startup.h"

#include <functional>

#include <QMainWindow>
#include <QScreen>

#include "app/native_licenses.h"
#include "core/app_logger.h"
#include "core/delay_timer.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/record_log.h"
#include "core/sondrix_logger.h"
#include "icons/icon_fonts.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "plotengine/storage/init_storage.h"

namespace sondrix::app {

QString plotStateStoreFolder()
{
    return plotengine::PlotStateStore::defaultFolder();
}

void setUpLogsAndLicenses()
{
    // Named loggers are hierarchical already: their records travel up to the root and the record log.
    core::NamedLogger::get(QStringLiteral("openid_client")).setLevel(core::LogLevel::Off);
    // A log folder that cannot be made (a file in its place) leaves the record log unwritten, not the start
    // stopped; the application log says why.
    core::SondrixLogger::instance().initLog2File(QDir(core::getLogDirOrPath()));
    core::AppLogger::setVersionTextProvider(&core::sondrixVersion);
    core::NamedLogger::get(QStringLiteral("sondrix")).info(QStringLiteral("Sondrix started"));
    core::logger().info(QStringLiteral("Starting the app."));
    registerNativeLibraryLicenses();
    icons::IconFonts::registerLicenses();
}

namespace {

QCoro::Task<bool> runStoreStep(std::function<QString()> folder, std::chrono::milliseconds failureWait)
{
    QString error;
    core::StackTrace trace;
    try {
        co_await plotengine::initStorage(folder());
        co_return true;
    } catch (...) {
        error = core::currentExceptionText();
        trace = core::StackTrace::capture(1);
    }
    core::logger().error(error + QLatin1Char('\n') + trace.toString());
    core::logger().warning(QStringLiteral("exiting the app."));
    co_await core::sleepFor(failureWait);
    co_return false;
}

}  // namespace

QCoro::Task<bool> openPlotStateStore(QString folder, std::chrono::milliseconds failureWait)
{
    return runStoreStep([folder] { return folder; }, failureWait);
}

QCoro::Task<bool> openPlotStateStore(std::chrono::milliseconds failureWait)
{
    return runStoreStep(&plotStateStoreFolder, failureWait);
}

void configureWindow(QMainWindow& window)
{
    window.setUnifiedTitleAndToolBarOnMac(true);
    // Without a window manager (a bare X server) maximising does nothing: start at the screen's size.
    if (const QScreen* screen = window.screen()) {
        window.resize(screen->availableGeometry().size());
    }
    window.showMaximized();
}

}  // namespace sondrix::app
