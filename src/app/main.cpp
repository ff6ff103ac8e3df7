// Sondrix entry point: folders, both logs, then the main window.
#include <QApplication>
#include <QMainWindow>

#include "core/app_logger.h"
#include "core/folders.h"
#include "core/record_log.h"
#include "core/sondrix_logger.h"

using namespace sondrix;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondrix"));

    core::NamedLogger::get(QStringLiteral("openid_client")).setLevel(core::LogLevel::Off);
    core::SondrixLogger::instance().initLog2File(core::getLogDirAsDir());
    core::logger();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tamsel"));
    window.setUnifiedTitleAndToolBarOnMac(true);
    window.showMaximized();
    return QApplication::exec();
}
