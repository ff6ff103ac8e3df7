// The desktop entry that makes the program the handler of "sondrix" links, and a link opened with xdg-open
// reaching the running instance through it.
#include <unistd.h>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "app/scheme_handler.h"
#include "core/deep_link_source.h"
#include "core/private_runtime.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/links/app_links_controller.h"
#include "ui/links/single_instance_link_channel.h"

using namespace sondrix;
using sondrix::testing::waitUntil;

namespace {

TEST(DesktopEntryArgument, QuotesAndEscapesWhatTheEntryFormatReserves)
{
    // Two layers of escaping add up here. Inside a quoted argument a backslash goes before the $,
    // the double quote, the backtick and the backslash, and the entry file's string format then
    // doubles the backslashes. So /a\b becomes /a\\b and then /a\\\\b, and /a$HOME/s ends up with
    // two backslashes before the $. A percent sign is doubled to keep it from being read as a
    // field code, which needs no quotes.
    const struct {
        QString argument;
        // Empty when the argument cannot be written at all; a null and an empty QString compare
        // equal.
        QString written;
    } cases[] = {
        {QStringLiteral("/opt/sondrix/bin/sondrix"), QStringLiteral("/opt/sondrix/bin/sondrix")},
        {QStringLiteral("/my apps/sondrix"), QStringLiteral("\"/my apps/sondrix\"")},
        {QStringLiteral("/a$HOME/s"), QStringLiteral("\"/a\\\\$HOME/s\"")},
        {QStringLiteral("/a\"b`c"), QStringLiteral("\"/a\\\\\"b\\\\`c\"")},
        {QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\"")},
        {QStringLiteral("/100%u"), QStringLiteral("/100%%u")},
        {QStringLiteral("/a;rm -rf ~"), QStringLiteral("\"/a;rm -rf ~\"")},
        {QStringLiteral("/a\nExec=evil"), QString()},
        {QStringLiteral("/a\tb"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(app::desktopEntryArgument(c.argument), c.written);
    }
    // A path that cannot be written yields no entry at all, since a line break in it would start a
    // new key line in the file.
    EXPECT_EQ(app::schemeHandlerEntry(QStringLiteral("/a\nb")), QString());
    const QString entry = app::schemeHandlerEntry(QStringLiteral("/opt/sondrix"));
    // The line breaks in the searched text make this a match of the whole line. The %u added for
    // the link keeps its single percent sign, unlike one that belongs to the path.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=/opt/sondrix %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/sondrix;\n")));
}

class SchemeHandlerTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        dataHome = home.path() + QStringLiteral("/share");
        configHome = home.path() + QStringLiteral("/config");
        // The system's data folders: a package installed on this machine must not change the outcome.
        systemData = home.path() + QStringLiteral("/system");
        previousData = qgetenv("XDG_DATA_HOME");
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        // An unset variable and one set to nothing have to be told apart, so that TearDown can
        // remove it again instead of leaving an empty value.
        hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        previousDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", systemData.toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", previousData);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        if (hadDataDirs) {
            qputenv("XDG_DATA_DIRS", previousDataDirs);
        } else {
            qunsetenv("XDG_DATA_DIRS");
        }
    }

    // Returns void because the ASSERT macros need it; a failure ends only this helper, not the
    // test that called it. The file is closed on return, so what runs next can read the contents.
    static void writeFile(const QString& path, const QByteArray& contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that is missing or cannot be opened reads as empty.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString installedPath(const QString& name = QLatin1String(app::kSchemeHandlerEntryName)) const
    {
        return systemData + QStringLiteral("/applications/") + name;
    }

    // Registers `executable` and waits for the answer.
    QString registerHandler(const QString& executable)
    {
        // An empty string is the answer for success, so the optional tells it from no answer yet.
        // The callback writes to this local, which is why the method waits before it returns.
        // After 30 seconds without an answer the check fails, and the text returned is not empty,
        // so callers that expect success fail as well.
        std::optional<QString> problem;
        QObject context;
        app::registerSchemeHandler(
            executable, [&](const QString& p) { problem = p; }, &context);
        EXPECT_TRUE(waitUntil([&] { return problem.has_value(); }, std::chrono::seconds(30)));
        return problem.value_or(QStringLiteral("no answer"));
    }

    QString entryPath() const
    {
        return dataHome + QStringLiteral("/applications/") + QLatin1String(app::kSchemeHandlerEntryName);
    }

    static bool haveXdgUtils()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
    }

    // The environment of a desktop without a known desktop environment, inside the private HOME.
    QProcessEnvironment desktop() const
    {
        // Taken from the running process, so it also carries the XDG_DATA_DIRS that SetUp has set.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // xdg-open asks the desktop's handlers only when there is a display; none is opened here.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
        // The xdg scripts use these to recognise the desktop or to pick a browser; left in place,
        // they could send the link to the session the test is run from.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"}) {
            env.remove(QLatin1String(name));
        }
        return env;
    }

    QString dataHome;
    QString configHome;
    QString systemData;
    QByteArray previousData;
    QByteArray previousConfig;
    QByteArray previousDataDirs;
    bool hadDataDirs = false;
};

TEST_F(SchemeHandlerTest, WritesTheEntryOnceAndLeavesALinkInItsPlaceAlone)
{
    const QString problem = registerHandler(QStringLiteral(SONDRIX_BINARY));
    // Without the xdg tools the returned problem is not judged, but the entry file must be written
    // either way, as the checks below show.
    if (haveXdgUtils()) {
        EXPECT_EQ(problem, QString());
        QProcess query;
        query.setProcessEnvironment(desktop());
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(app::kSchemeMimeType)});
        ASSERT_TRUE(query.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
                  QLatin1String(app::kSchemeHandlerEntryName));
    }
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(entry.readAll()), app::schemeHandlerEntry(QStringLiteral(SONDRIX_BINARY)));
    entry.close();

    // Someone else's file behind a link is never written through.
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.desktop");
    // QFile::link does not replace an existing file, so the entry written above has to go first.
    ASSERT_TRUE(QFile::remove(entryPath()));
    {
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("kept");
    }
    ASSERT_TRUE(QFile::link(elsewhere, entryPath()));
    EXPECT_TRUE(registerHandler(QStringLiteral(SONDRIX_BINARY)).contains(QStringLiteral("not a plain file")));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("kept"));
}

TEST_F(SchemeHandlerTest, XdgOpenOfADatasetLinkReachesTheRunningInstance)
{
    if (!haveXdgUtils()) {
        GTEST_SKIP() << "xdg-open or xdg-mime is not installed";
    }
    ASSERT_EQ(registerHandler(QStringLiteral(SONDRIX_BINARY)), QString());

    // The running instance, as far as links go.
    ASSERT_TRUE(QDir().mkpath(home.basePath()));
    // The name a start computes for this HOME, in the user's private runtime folder (the started program
    // inherits this process's TMPDIR and XDG_RUNTIME_DIR, so it finds the same folder).
    const std::optional<QString> folder = core::privateRuntimeFolder();
    ASSERT_TRUE(folder.has_value());
    // canonicalPath() is empty for a folder that does not exist, which is why mkpath comes before
    // it.
    const QString name =
        *folder + QLatin1Char('/') +
        ui::SingleInstanceLinkChannel::serverName(QString::number(::getuid()), QDir(home.basePath()).canonicalPath());
    core::DeepLinkSource source;
    QStringList opened;
    QStringList dialogs;
    ui::AppLinksController controller([&](const QString& uuid) { opened << uuid; },
                                      [&](const QString& message) { dialogs << message; });
    // The controller is attached to the source before the channel starts to listen, so there is a
    // receiver for the first link that arrives.
    controller.initUniLinks(&source);
    ui::SingleInstanceLinkChannel running(&source);
    ASSERT_TRUE(running.listen(name)) << running.errorString().toStdString();

    const QString uuid = QStringLiteral("66666666-0000-4000-8000-000000000001");
    QProcess xdgOpen;
    xdgOpen.setProcessEnvironment(desktop());
    xdgOpen.start(QStringLiteral("xdg-open"), {QStringLiteral("sondrix:/dataset/") + uuid});
    ASSERT_TRUE(xdgOpen.waitForStarted(30000));
    // waitForFinished() would block this thread without running its event loop, and the channel
    // has to serve the link while xdg-open is still at work.
    ASSERT_TRUE(waitUntil([&] { return xdgOpen.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(xdgOpen.exitCode(), 0) << xdgOpen.readAllStandardError().toStdString();
    // The end of xdg-open and the arrival of the link are separate events, so the link gets a wait
    // of its own. Comparing the whole list then also shows a link that came in twice.
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{uuid});
    EXPECT_EQ(dialogs, QStringList());
}

// With an entry in the system folder, registering succeeds without writing a user entry. An
// existing user entry goes if this program generated it, even for another binary path, and stays
// byte for byte if the user made it.
TEST_F(SchemeHandlerTest, AnInstalledEntryOwnsTheSchemeAndTheOwnUserEntryMakesWayForIt)
{
    writeFile(installedPath(), "[Desktop Entry]\nType=Application\nName=Sondrix\nExec=sondrix %u\n");
    ASSERT_EQ(app::installedSchemeHandlerEntry(), installedPath());
    const QByteArray usersOwn = "[Desktop Entry]\nType=Application\nName=My Sondrix\nExec=/opt/s %u\n";
    const struct {
        const char* what;
        QByteArray before;  // empty: no user entry
        bool kept;
    } cases[] = {
        {"no user entry", {}, false},
        {"one this program wrote", app::schemeHandlerEntry(QStringLiteral("/old/build/sondrix")).toUtf8(), false},
        {"one the user made", usersOwn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left; the result is ignored because there may be no file.
        QFile::remove(entryPath());
        if (!c.before.isEmpty()) {
            writeFile(entryPath(), c.before);
        }
        EXPECT_EQ(registerHandler(QStringLiteral(SONDRIX_BINARY)), QString());
        EXPECT_EQ(QFileInfo::exists(entryPath()), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(entryPath()), c.before);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(configHome + QStringLiteral("/mimeapps.list")));
}

TEST_F(SchemeHandlerTest, AnotherHandlerTheDesktopNamesIsLeftInCharge)
{
    if (!haveXdgUtils()) {
        GTEST_SKIP() << "xdg-mime is not installed";
    }
    writeFile(configHome + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/sondrix=org.example.viewer.desktop\n");
    // The named entry is missing: this program takes over.
    EXPECT_EQ(registerHandler(QStringLiteral(SONDRIX_BINARY)), QString());
    EXPECT_TRUE(QFileInfo::exists(entryPath()));

    ASSERT_TRUE(QFile::remove(entryPath()));
    // Registering may have changed this list, so it is put back to name the other viewer before
    // the second round.
    writeFile(configHome + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/sondrix=org.example.viewer.desktop\n");
    // This time the named entry exists in a searched data folder, and that is what makes the
    // program stand back. Leaving the other handler in charge counts as success, not as a problem
    // to report.
    writeFile(installedPath(QStringLiteral("org.example.viewer.desktop")),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %u\nMimeType=x-scheme-handler/sondrix;\n");
    EXPECT_EQ(registerHandler(QStringLiteral(SONDRIX_BINARY)), QString());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(readFile(configHome + QStringLiteral("/mimeapps.list")).contains("org.example.viewer.desktop"));
}

}  // namespace
