#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include "core/deep_link_source.h"
#include "support/qt_print.h"
#include "support/run_task.h"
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

TEST(SingleInstanceLinkChannel, ASecondStartPassesItsLinkToTheRunningOne)
{
    DeepLinkSource source;
    QSignalSpy spy(&source, &DeepLinkSource::linkOpened);
    SingleInstanceLinkChannel channel(&source);
    const QString name = uniqueName();
    ASSERT_TRUE(channel.listen(name)) << channel.errorString().toStdString();

    // The socket is reachable by this user only.
    const QFileInfo socketFile(QDir::temp().filePath(name));
    if (socketFile.exists()) {
        EXPECT_FALSE(socketFile.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup));
    }

    // A second instance on the same name does not take over.
    SingleInstanceLinkChannel second(&source);
    EXPECT_FALSE(second.listen(name));

    EXPECT_TRUE(SingleInstanceLinkChannel::passToRunningInstance(name, kLink));
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toString(), kLink);

    EXPECT_FALSE(SingleInstanceLinkChannel::passToRunningInstance(uniqueName(), kLink, 200));
    EXPECT_FALSE(SingleInstanceLinkChannel::passToRunningInstance(name, QStringLiteral("a\nb")));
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
