// A second start of the real program while an instance serves the link channel: it hands over what it was
// given and ends, without touching the stores of the running one.
#include <unistd.h>
#include <optional>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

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

class SecondStartTest : public sondrix::testing::TempHomeTest {};

TEST_F(SecondStartTest, EndsAndHandsOverWhenAnInstanceAnswers)
{
    // The running instance, as far as the channel goes: it reports what it receives like the home page does.
    ASSERT_TRUE(QDir().mkpath(home.basePath()));
    // The name a start computes for this HOME, in the user's private runtime folder (the started program
    // inherits this process's TMPDIR and XDG_RUNTIME_DIR, so it finds the same folder).
    const std::optional<QString> folder = core::privateRuntimeFolder();
    ASSERT_TRUE(folder.has_value());
    const QString name =
        *folder + QLatin1Char('/') +
        ui::SingleInstanceLinkChannel::serverName(QString::number(::getuid()), QDir(home.basePath()).canonicalPath());
    core::DeepLinkSource source;
    QStringList opened;
    QStringList dialogs;
    ui::AppLinksController controller([&](const QString& uuid) { opened << uuid; },
                                      [&](const QString& message) { dialogs << message; });
    controller.initUniLinks(&source);
    ui::SingleInstanceLinkChannel running(&source);
    ASSERT_TRUE(running.listen(name)) << running.errorString().toStdString();

    const QString uuid = QStringLiteral("3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012");
    const QString tooLong = QStringLiteral("sondrix://open/dataset/") + QString(10000, QLatin1Char('x'));
    const struct {
        const char* name;
        QStringList arguments;
        QStringList opened;
        QStringList dialogs;
    } cases[] = {
        {"a plain start", {}, {}, {}},
        {"a dataset link", {QStringLiteral("sondrix://open/dataset/") + uuid}, {uuid}, {}},
        {"a link with a line break",
         {QStringLiteral("sondrix://open/dataset/") + uuid + QStringLiteral("\nx")},
         {},
         {QStringLiteral("Could not interpret the link sondrix://open/dataset/") + uuid + QStringLiteral("%0Ax")}},
        {"a link over the size limit",
         {tooLong},
         {},
         {QStringLiteral("Could not interpret the link ") + tooLong.left(ui::SingleInstanceLinkChannel::kExcerptChars) +
          QChar(0x2026)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        dialogs.clear();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(SONDRIX_BINARY), c.arguments);
        ASSERT_TRUE(second.waitForStarted(30000));
        // The running instance must keep serving while the second start waits for it.
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return opened.size() + dialogs.size() >= c.opened.size() + c.dialogs.size(); }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(dialogs, c.dialogs);
        // It never opened the container: no log, settings, database or plot-state store.
        EXPECT_EQ(QDir(home.basePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

}  // namespace
