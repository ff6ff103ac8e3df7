/*
 * Checks the hand-over of links between program starts: one instance listens on a local socket
 * named after user and folder, a later start sends it its link, and what arrives is published
 * through a DeepLinkSource. The tests drive the channel from outside, with a second start, a bare
 * QLocalSocket or a forked process of another user, and watch the source's signals. Arrivals are
 * handled in the event loop, so a test has to run it before it can judge what came through. The
 * last tests put the app links widget at the receiving end and check the dialog it shows.
 */
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// Twelve hex digits of a fresh uuid: enough to stay clear of other runs, and short, since a Unix
// socket path may hold only about a hundred bytes.
QString uniqueName()
{
    return QStringLiteral("sondrix-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

const QString kLink = QStringLiteral("https://h/dataset/3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012");

// A child process running as "nobody": it serves (listens on) or dials (connects to and sends a line to)
// a local socket at `path`, with raw system calls only, as it is a fork of a threaded process.
struct OtherUserPeer {
    // -1 means there is no child. The destructor must not signal in that case, as kill with -1
    // would reach every process this user may signal.
    pid_t pid = -1;
    int ready = -1;  // a byte arrives once the child listens or has sent

    // Forks the child and returns the parent's handle on it. A failed pipe or fork gives a pid of
    // -1, which callers check before they wait.
    static OtherUserPeer start(const QString& path, bool serve)
    {
        // Encoded before the fork, so that the child need not allocate memory, which can hang if
        // another thread held the heap lock at the fork.
        const QByteArray where = QFile::encodeName(path);
        int fds[2];
        if (::pipe(fds) != 0) {
            return {};
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address starts zeroed and one byte is left over, so the path stays terminated; a
            // path too long for it would be cut.
            std::strncpy(address.sun_path, where.constData(), sizeof(address.sun_path) - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            auto* generic = reinterpret_cast<sockaddr*>(&address);
            if (serve) {
                if (::bind(fd, generic, sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
                    ::_exit(3);
                }
                (void)!::write(fds[1], "r", 1);
                // Accepts and closes each connection at once, so a start that dials finds someone
                // there but gets no answer. The loop ends only with the kill in the destructor.
                for (;;) {
                    const int peer = ::accept(fd, nullptr, nullptr);
                    if (peer >= 0) {
                        ::close(peer);
                    }
                }
            }
            if (::connect(fd, generic, sizeof(address)) != 0) {
                ::_exit(4);
            }
            const char line[] = "https://h/dataset/3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012\n";
            (void)!::write(fd, line, sizeof(line) - 1);
            (void)!::write(fds[1], "s", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        return {pid, fds[0]};
    }
    // Whether the child got as far as listening or sending within a few seconds.
    bool waitReady() const
    {
        pollfd p{ready, POLLIN, 0};
        char c = 0;
        // Waits up to ten seconds. A child that exits early closes its end of the pipe, so poll
        // wakes but read returns 0 and the result is false.
        return ::poll(&p, 1, 10000) == 1 && ::read(ready, &c, 1) == 1;
    }
    // A child that is serving or paused does not end by itself, so it is killed and then waited
    // for; without the wait it would stay as a zombie until the test binary ends.
    ~OtherUserPeer()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (ready >= 0) {
            ::close(ready);
        }
    }
    OtherUserPeer() = default;
    OtherUserPeer(pid_t p, int r) : pid(p), ready(r) {}
    // Leaves -1 in the source, so that its destructor neither kills the child nor closes the pipe
    // now owned by the new object.
    OtherUserPeer(OtherUserPeer&& o) noexcept : pid(std::exchange(o.pid, -1)), ready(std::exchange(o.ready, -1)) {}
    OtherUserPeer& operator=(OtherUserPeer&&) = delete;
};

// A folder every user may enter and write, as another user would need to reach a socket in it. It lies in
// the system's shared temporary folder, since the test's own one is closed to other users.
struct OpenFolder {
    QTemporaryDir dir{QStringLiteral("/tmp/sondrix-link-test-XXXXXX")};
    OpenFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0777); }
    QString socketPath() const { return dir.filePath(QStringLiteral("links")); }
};

// Joins the app logs found in the log folder and skips files it cannot open. Call it under a
// TempHome, or lines logged by earlier tests may be counted too.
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

// Equal inputs must give equal names, or a second start would not find the first. The name holds
// no slash, so it stays a single file name although a folder path goes into it.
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

    // 18 characters before the run of 9000 make 9018 in all, of which the refusal carries only the
    // first kExcerptChars and an ellipsis.
    const QString longLink = QStringLiteral("https://h/dataset/") + QString(9000, QLatin1Char('a'));
    // Each case expects a link, a refusal or neither. A refused link comes back with its control
    // characters percent-encoded, %0A for the line break and %09 for the tab.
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

    // Nobody listens on a fresh name, so the start is told to carry on by itself.
    EXPECT_FALSE(SingleInstanceLinkChannel::passToRunningInstance(uniqueName(), kLink, 200));
}

TEST(SingleInstanceLinkChannel, AFloodOfLinksIsCutToTwentyASecondWithOneWarning)
{
    sondrix::testing::TempHome home;
    // Stands still until advanced, so the whole flood falls into one second however slow the
    // machine is.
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
    // Numbered so that the first link let through can be told: it must be 0, which shows that the
    // earliest links pass and the excess after them is cut.
    for (int i = 0; i < 3000; ++i) {
        flood += "https://h/dataset/" + QByteArray::number(i) + "\n";
    }
    peer.write(flood);
    peer.flush();
    // The whole flood arrives; no more than the limit may open.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(opened.size(), SingleInstanceLinkChannel::kMaxLinksPerSecond);
    EXPECT_EQ(opened.first().at(0).toString(), QStringLiteral("https://h/dataset/0"));

    // A second later the same connection may send again; the warning is not repeated.
    clock.advance(std::chrono::seconds(1));
    // Going over the limit drops links but not the connection, so the same socket is used again.
    peer.write("https://h/dataset/late\n");
    peer.flush();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == SingleInstanceLinkChannel::kMaxLinksPerSecond + 1; }));
    EXPECT_EQ(opened.last().at(0).toString(), QStringLiteral("https://h/dataset/late"));

    const QString log = appLogText();
    EXPECT_EQ(log.count(QLatin1String("faster than 20 a second")), 1) << log.toStdString();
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
    // No line break and 100 bytes over the limit: the channel must hang up instead of collecting a
    // link without end.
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
        // An ordinary file takes the place of the dead socket. Its mere presence makes a plain
        // bind to the path fail, so listen has to get past it.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    DeepLinkSource source;
    SingleInstanceLinkChannel channel(&source);
    EXPECT_TRUE(channel.listen(name)) << channel.errorString().toStdString();
    EXPECT_TRUE(channel.isListening());
}

TEST(SingleInstanceLinkChannel, TheDefaultSocketLiesInThePrivateRuntimeFolder)
{
    sondrix::testing::TempHome home;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = SingleInstanceLinkChannel::defaultServerName();
    qputenv("XDG_RUNTIME_DIR", saved);
    // The name is a full path here and not a bare file name, so the private folder decides where
    // the socket lies.
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir::cleanPath(runtime.path()));
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("sondrix-links-")));
}

TEST(SingleInstanceLinkChannel, ASocketOfAnotherUserNeitherStopsTheStartNorGetsTheLink)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    const OpenFolder folder;
    const QString path = folder.socketPath();
    OtherUserPeer squatter = OtherUserPeer::start(path, true);
    ASSERT_GT(squatter.pid, 0);
    ASSERT_TRUE(squatter.waitReady());

    // The other user's process accepts the connection, yet the result is false: the start goes on
    // as if nobody had answered.
    EXPECT_FALSE(SingleInstanceLinkChannel::passToRunningInstance(path, kLink, 2000));
    DeepLinkSource source;
    SingleInstanceLinkChannel channel(&source);
    EXPECT_TRUE(channel.listen(path)) << channel.errorString().toStdString();
    EXPECT_FALSE(channel.anotherInstanceAnswered());
    // From now on this user's later starts find this instance.
    QSignalSpy opened(&source, &DeepLinkSource::linkOpened);
    EXPECT_TRUE(SingleInstanceLinkChannel::passToRunningInstance(path, kLink));
    EXPECT_TRUE(waitUntil([&] { return opened.size() == 1; }));
}

TEST(SingleInstanceLinkChannel, APeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    const OpenFolder folder;
    const QString path = folder.socketPath();
    DeepLinkSource source;
    QSignalSpy opened(&source, &DeepLinkSource::linkOpened);
    SingleInstanceLinkChannel channel(&source);
    ASSERT_TRUE(channel.listen(path)) << channel.errorString().toStdString();
    // As if the socket file were open to everyone: the peer's user is still checked.
    ::chmod(QFile::encodeName(path).constData(), 0777);

    OtherUserPeer peer = OtherUserPeer::start(path, false);
    ASSERT_GT(peer.pid, 0);
    ASSERT_TRUE(peer.waitReady());
    // The child's ready byte says that its line is written, not that the channel has read it; that
    // takes the event loop.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));  // nothing may open
    EXPECT_EQ(opened.size(), 0);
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
    // The widget becomes the child's parent, so deleting it below deletes the label as well.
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
    // The whole flood arrives; it may raise one dialog only.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));
    const QList<QMessageBox*> boxes = links->window()->findChildren<QMessageBox*>(QStringLiteral("noDatasetDialog"));
    ASSERT_EQ(boxes.size(), 1);
    // The channel is given no fake clock here, so which link comes last is not fixed; only the
    // common start of the text is compared.
    EXPECT_TRUE(boxes.first()->text().startsWith(QStringLiteral("Could not interpret the link https://h/datasets/")));
    // Link 0 is the first to fail, so another number shows that later failures replaced the text.
    EXPECT_NE(boxes.first()->text(), QStringLiteral("Could not interpret the link https://h/datasets/0"));

    // A refused hand-over is reported in the same dialog; once closed, the next failure opens a new one.
    source.publishRefused(QStringLiteral("https://h/dataset/x%0Ay"));
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("Could not interpret the link https://h/dataset/x%0Ay"));
    QPointer<QMessageBox> first = boxes.first();
    first->close();
    source.publish(QStringLiteral("https://h/other"));
    // The closed box may still be among the children until it is deleted, so only boxes that are
    // not hidden count.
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
