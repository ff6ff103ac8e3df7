/*
 * Runs the tests under one application object, on the offscreen platform unless the environment
 * names another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/sondrix_application.h"
#include "support/private_run_folders.h"

int main(int argc, char** argv)
{
    const sondrix::testing::PrivateRunFolders folders;
    // Qt picks its platform while the application object is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    sondrix::app::SondrixApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
