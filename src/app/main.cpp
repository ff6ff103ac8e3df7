// Sondrix entry point: folders, both logs, then the main window.
#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

#include <QCoro/QCoroTask>

#include "core/app_logger.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/record_log.h"
#include "core/settings_manager.h"
#include "core/sondrix_logger.h"
#include "core/theme.h"

using namespace sondrix;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondrix"));

    core::NamedLogger::get(QStringLiteral("openid_client")).setLevel(core::LogLevel::Off);
    core::SondrixLogger::instance().initLog2File(core::getLogDirAsDir());
    core::AppLogger::setVersionTextProvider(&core::sondrixVersion);
    core::logger();

    // The theme starts from the stored dark-mode flag, so the settings are open before the window.
    QCoro::waitFor(core::SettingsManager::init());
    core::ThemeNotifier theme;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto applyTheme = [&theme, &app] {
        const core::Theme t = theme.getTheme();
        QApplication::setPalette(t.palette);
        app.setStyleSheet(t.styleSheet);
    };
    applyTheme();
    QObject::connect(&theme, &core::ThemeNotifier::changed, &app, applyTheme);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tamsel"));
    window.setUnifiedTitleAndToolBarOnMac(true);
    window.showMaximized();
    return QApplication::exec();
}
