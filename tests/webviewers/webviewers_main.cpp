// Entry point of the web and PDF viewer tests: private folders, the page scheme before the application
// object, the engine's switches as the app sets them, the sandbox off only when running as root (the engine refuses to
// start otherwise), then a QApplication on the offscreen platform.
#include <unistd.h>

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/private_run_folders.h"
#include "webviewers/web_viewer_widget.h"

int main(int argc, char** argv)
{
    const sondrix::testing::PrivateRunFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    sondrix::webviewers::registerWebViewerScheme();
    sondrix::webviewers::setWebEngineSwitches();
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
