#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/deep_link_source.h"
#include "core/folders.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/links/app_links_widget.h"
#include "ui/links/single_instance_link_channel.h"
#include "ui_test_window.h"

using namespace sondrix::core;
using namespace sondrix::ui;
using sondrix::testing::waitUntil;

namespace {

QString uniqueName()
{
    return QStringLiteral("sondrix-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

const QString kLink = QStringLiteral("https://h/dataset/3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012");

QString appLogText()
{
    QString text;
    const QDir dir(getLogDir());
    for (const QString& file : dir.entryList({QStringLiteral("*_sondrix_APP.log")})) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(f.readAll());
        }
    }
    return text;
}

}  // namespace

TEST(SingleInstanceLinkChannel, NameDependsOnUserAndFolder)
{
    const QString a = SingleInstanceLinkChannel::serverName(QStringLiteral("1000"), QStringLiteral("/home/a/tamsel"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("sondrix-links-1000-")));
    EXPECT_EQ(a, SingleInstanceLinkChannel::serverName(QStringLiteral("1000"), QStringLiteral("/home/a/tamsel")));
    EXPECT_NE(a, SingleInstanceLinkChannel::serverName(QStringLiteral("1001"), QStringLiteral("/home/a/tamsel")));
    EXPECT_NE(a, SingleInstanceLinkChannel::serverName(QStringLiteral("1000"), QStringLiteral("/home/b/tamsel")));
    EXPECT_FALSE(a.contains(QLatin1Char('/')));
}

TEST(SingleInstanceLinkChannel, ASecondStartHandsOverWhatItWasGiven)
{
    DeepLinkSource source;
    QSignalSpy opened(&source, &DeepLinkSource::linkOpened);
    QSignalSpy refused(&source, &DeepLinkSource::linkRefused);
    SingleInstanceLinkChannel channel(&source);
    const QString name = uniqueName();
    ASSERT_TRUE(channel.listen(name)) << channel.errorString().toStdString();

    // The socket is reachable by this user only.
    const QFileInfo socketFile(QDir::temp().filePath(name));
    if (socketFile.exists()) {
        EXPECT_FALSE(socketFile.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup));
    }

    // A second instance on the same name does not take over, and knows why.
    SingleInstanceLinkChannel second(&source);
    EXPECT_FALSE(second.listen(name));
    EXPECT_TRUE(second.anotherInstanceAnswered());

    const QString longLink = QStringLiteral("https://h/dataset/") + QString(9000, QLatin1Char('a'));
    const struct {
        const char* name;
        QString given;
        QString opened;   // published as a link
        QString refused;  // published as a refusal
    } cases[] = {
        {"a link", kLink, kLink, {}},
        {"a plain start", {}, {}, {}},
        {"a link with a line break",
         QStringLiteral("https://h/dataset/x\nrm -rf"),
         {},
         QStringLiteral("https://h/dataset/x%0Arm -rf")},
        {"a link with a tab", QStringLiteral("a\tb"), {}, QStringLiteral("a%09b")},
        {"a link over the size limit",
         longLink,
         {},
         longLink.left(SingleInstanceLinkChannel::kExcerptChars) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        refused.clear();
        // An instance answered, so the start ends, whatever it was given.
        EXPECT_TRUE(SingleInstanceLinkChannel::passToRunningInstance(name, c.given));
        // A start that hands nothing over is waited for briefly, so the wait may run out.
        (void)waitUntil([&] { return !opened.isEmpty() || !refused.isEmpty(); },
                        std::chrono::milliseconds(c.opened.isEmpty() && c.refused.isEmpty() ? 200 : 5000));
        ASSERT_EQ(opened.size(), c.opened.isEmpty() ? 0 : 1);
        ASSERT_EQ(refused.size(), c.refused.isEmpty() ? 0 : 1);
        if (!c.opened.isEmpty()) {
            EXPECT_EQ(opened.at(0).at(0).toString(), c.opened);
        }
        if (!c.refused.isEmpty()) {
            EXPECT_EQ(refused.at(0).at(0).toString(), c.refused);
        }
    }

    EXPECT_FALSE(SingleInstanceLinkChannel::passToRunningInstance(uniqueName(), kLink, 200));
}

TEST(SingleInstanceLinkChannel, AFloodOfLinksIsCutToTwentyASecondWithOneWarning)
{
    sondrix::testing::TempHome home;
    AppLogger::resetForTests();
    sondrix::testing::FakeClock clock;
    DeepLinkSource source;
    QSignalSpy opened(&source, &DeepLinkSource::linkOpened);
    SingleInstanceLinkChannel channel(&source);
    channel.setClock(&clock);
    const QString name = uniqueName();
    ASSERT_TRUE(channel.listen(name));

    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(2000));
    QByteArray flood;
    for (int i = 0; i < 3000; ++i) {
        flood += "https://h/dataset/" + QByteArray::number(i) + "\n";
    }
    peer.write(flood);
    peer.flush();
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(opened.size(), SingleInstanceLinkChannel::kMaxLinksPerSecond);
    EXPECT_EQ(opened.first().at(0).toString(), QStringLiteral("https://h/dataset/0"));

    // A second later the same connection may send again; the warning is not repeated.
    clock.advance(std::chrono::seconds(1));
    peer.write("https://h/dataset/late\n");
    peer.flush();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == SingleInstanceLinkChannel::kMaxLinksPerSecond + 1; }));
    EXPECT_EQ(opened.last().at(0).toString(), QStringLiteral("https://h/dataset/late"));

    const QString log = appLogText();
    EXPECT_EQ(log.count(QLatin1String("faster than 20 a second")), 1) << log.toStdString();
    AppLogger::resetForTests();
}

TEST(SingleInstanceLinkChannel, APeerThatSendsNoLineIsDropped)
{
    DeepLinkSource source;
    QSignalSpy spy(&source, &DeepLinkSource::linkOpened);
    SingleInstanceLinkChannel channel(&source);
    const QString name = uniqueName();
    ASSERT_TRUE(channel.listen(name));

    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write(QByteArray(SingleInstanceLinkChannel::kMaxLinkBytes + 100, 'x'));
    peer.flush();
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    QApplication::processEvents();
    EXPECT_EQ(spy.size(), 0);
}

TEST(SingleInstanceLinkChannel, ASocketLeftByACrashedRunIsReplaced)
{
    const QString name = uniqueName();
    const QString path = QDir::temp().filePath(name);
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    DeepLinkSource source;
    SingleInstanceLinkChannel channel(&source);
    EXPECT_TRUE(channel.listen(name)) << channel.errorString().toStdString();
    EXPECT_TRUE(channel.isListening());
}

TEST(AppLinksWidget, ShowsItsChildAndExplainsLinksItCannotFollow)
{
    sondrix::testing::HostWindow host;
    DeepLinkSource source;
    QStringList opened;
    auto* child = new QLabel(QStringLiteral("home"));
    auto* links = host.put(new AppLinksWidget(child, &source, [&](const QString& uuid) { opened.append(uuid); }));
    ASSERT_TRUE(host.show());
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->parentWidget(), links);

    source.publish(kLink);
    EXPECT_EQ(opened, QStringList{QStringLiteral("3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012")});

    source.publish(QStringLiteral("https://h/datasets/x"));
    QPointer<QMessageBox> box = links->findChild<QMessageBox*>(QStringLiteral("noDatasetDialog"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Could not interpret the link https://h/datasets/x"));
    box->close();

    // Once the route is gone, links are no longer handled.
    delete links;
    source.publish(kLink);
    EXPECT_EQ(opened.size(), 1);
}

TEST(AppLinksWidget, AFloodOfFailedLinksShowsOneDialogWithTheLatestMessage)
{
    sondrix::testing::HostWindow host;
    DeepLinkSource source;
    auto* links = host.put(new AppLinksWidget(new QLabel(QStringLiteral("home")), &source, [](const QString&) {}));
    ASSERT_TRUE(host.show());
    SingleInstanceLinkChannel channel(&source);
    const QString name = uniqueName();
    ASSERT_TRUE(channel.listen(name));

    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(2000));
    QByteArray flood;
    for (int i = 0; i < 3000; ++i) {
        flood += "https://h/datasets/" + QByteArray::number(i) + "\n";
    }
    peer.write(flood);
    peer.flush();
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));
    const QList<QMessageBox*> boxes = links->window()->findChildren<QMessageBox*>(QStringLiteral("noDatasetDialog"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first()->text().startsWith(QStringLiteral("Could not interpret the link https://h/datasets/")));
    EXPECT_NE(boxes.first()->text(), QStringLiteral("Could not interpret the link https://h/datasets/0"));

    // A refused hand-over is reported in the same dialog; once closed, the next failure opens a new one.
    source.publishRefused(QStringLiteral("https://h/dataset/x%0Ay"));
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("Could not interpret the link https://h/dataset/x%0Ay"));
    QPointer<QMessageBox> first = boxes.first();
    first->close();
    source.publish(QStringLiteral("https://h/other"));
    const QList<QMessageBox*> shown = links->window()->findChildren<QMessageBox*>(QStringLiteral("noDatasetDialog"));
    int visible = 0;
    for (QMessageBox* box : shown) {
        visible += box->isHidden() ? 0 : 1;
        if (!box->isHidden()) {
            EXPECT_EQ(box->text(), QStringLiteral("Could not interpret the link https://h/other"));
        }
    }
    EXPECT_EQ(visible, 1);
}
