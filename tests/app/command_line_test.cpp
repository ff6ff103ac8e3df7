// "sondrix --version": the version on the terminal, without a display, a window or a file of its own.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix;

namespace {

class VersionOption : public sondrix::testing::TempHomeTest {};

TEST_F(VersionOption, IsTheVersionTheProgramShowsElsewhere)
{
    // Compared before this test runs SettingsManager::init() and again after it, so the line must
    // not depend on loaded settings.
    EXPECT_EQ(app::versionLine(), QStringLiteral(SONDRIX_VERSION_LINE));
    sondrix::testing::runTask(core::SettingsManager::init());
    EXPECT_EQ(app::versionLine(), QStringLiteral("Sondrix ") + core::sondrixVersion());

    // A dataset link is an ordinary argument; nullopt means there was no information option to
    // answer.
    const char* const plain[] = {"sondrix", "sondrix:/dataset/66666666-0000-4000-8000-000000000001"};
    EXPECT_EQ(app::answerInformationOptions(2, plain), std::nullopt);
}

TEST_F(VersionOption, AnswersWithoutADisplayAndTouchesNothing)
{
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: the test main sets it to offscreen, and a child that inherited it
    // would hide a need for a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(name));
    }
    // Home and the XDG folders all lie below own, so what the program creates in them shows up in
    // the listing at the end.
    env.insert(QStringLiteral("HOME"), own.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), own.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), own.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), own.path() + QStringLiteral("/run"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SONDRIX_BINARY), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), QStringLiteral(SONDRIX_VERSION_LINE "\n"));
    // Hidden is part of the filter because a settings or cache folder could start with a dot.
    EXPECT_EQ(QDir(own.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

}  // namespace
