// Test entry point: the test's own HOME, XDG and temporary folders first, then the Qt application
// (QCoreApplication for layers without widgets, QApplication on the offscreen platform for the others), then
// every test of the binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/private_run_folders.h"

#ifdef SONDRIX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#elif defined(SONDRIX_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    const sondrix::testing::PrivateRunFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
