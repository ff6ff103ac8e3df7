// The stand-in server under misuse: a data folder that holds someone's files, floods of large bodies,
// connections that never complete a request, and more connections than it should hold.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "devserver/sample_data.h"
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

using sondrix::testing::waitUntil;

// An existing file is overwritten from the start. The assertion leaves just this helper, so a test
// goes on after a failed open.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so comparisons are
// made against text that is not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DevserverDataFolder, OnlyAnEmptyFolderOrItsOwnIsWrittenInto)
{
    // A folder is accepted if it is missing, empty or carries the marker as a regular file. The
    // marker decides even when other files lie beside it, as in the third case; without it a
    // single file, hidden or not, is enough for a refusal.
    const struct {
        const char* name;
        std::function<void(const QString& dir)> prepare;
        bool accepted;
    } cases[] = {
        {"missing", [](const QString&) {}, true},
        {"empty", [](const QString& dir) { QDir().mkpath(dir); }, true},
        {"marked by an earlier run",
         [](const QString& dir) {
             QDir().mkpath(dir);
             writeFile(dir + QLatin1Char('/') + kDataFolderMarker, "x");
             writeFile(dir + QStringLiteral("/README.md"), "old sample");
         },
         true},
        {"a user's files",
         [](const QString& dir) {
             QDir().mkpath(dir);
             writeFile(dir + QStringLiteral("/README.md"), "my notes");
         },
         false},
        {"only a hidden file",
         [](const QString& dir) {
             QDir().mkpath(dir);
             writeFile(dir + QStringLiteral("/.profile"), "mine");
         },
         false},
        {"a marker that is a link",
         [](const QString& dir) {
             QDir().mkpath(dir);
             writeFile(dir + QStringLiteral("/target"), "mine");
             // The link points to a regular file, and isFile() follows links, so that check alone
             // would take it for a real marker.
             QFile::link(dir + QStringLiteral("/target"), dir + QLatin1Char('/') + kDataFolderMarker);
         },
         false},
        {"a plain file", [](const QString& dir) { writeFile(dir, "not a folder"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        // The temporary folder exists, but the path inside it does not until prepare makes it,
        // which is what the "missing" case relies on.
        const QString dir = parent.filePath(QStringLiteral("data"));
        c.prepare(dir);
        // Taken before the claim, so that a refusal can be shown to have added and removed
        // nothing. The Hidden flag is needed to see .profile.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.accepted) {
            EXPECT_NO_THROW(claimDataFolder(dir));
            EXPECT_TRUE(QFileInfo(dir + QLatin1Char('/') + kDataFolderMarker).isFile());
        } else {
            EXPECT_THROW(claimDataFolder(dir), SampleFileError);
            EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
}

TEST(DevserverDataFolder, TheProgramRefusesAFolderWithAUsersFilesAndLeavesThemAlone)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("README.md")), "my notes");
    writeFile(dir.filePath(QStringLiteral("analysis.py")), "print('mine')\n");
    QProcess program;
    // DEVSERVER_EXE has to expand to a string literal, because QStringLiteral takes nothing else.
    // Port 0 lets the system choose a free port, so the run cannot fail over a port in use.
    program.start(QStringLiteral(DEVSERVER_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    // A server that accepted the folder would keep running, so ending within the time limit is
    // itself part of the result.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("already holds files"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("README.md"))), "my notes");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("analysis.py"))), "print('mine')\n");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sweep_1d.h5"))));
}

TEST(DevserverRequestLog, KeepsTheLatestRequestsWithinItsLimits)
{
    // At most 3 entries and 1000 bytes. The five bodies of 100 bytes stay well under the byte
    // limit with three held, so it is the count that pushes out /p0 and /p1.
    RequestLog log(3, 1000);
    for (int i = 0; i < 5; ++i) {
        HttpRequest r;
        r.method = "POST";
        r.rawPath = r.target = "/p" + QByteArray::number(i);
        r.body = QByteArray(100, 'b');
        log.record(r);
    }
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.entries().first().rawPath, "/p2");
    EXPECT_EQ(log.entries().last().rawPath, "/p4");

    HttpRequest big;
    big.method = "PUT";
    big.rawPath = big.target = "/big";
    big.body = QByteArray(5000, 'x');
    // The body of 5000 bytes can never fit in 1000. The entry is still recorded, so the request
    // can be found, but its body is left out.
    log.record(big);
    EXPECT_LE(log.bytes(), 1000);
    ASSERT_NE(log.last("/big"), nullptr);
    EXPECT_TRUE(log.last("/big")->body.isEmpty());

    // A limit of 0 entries turns the log off, whatever the byte limit says.
    RequestLog off(0, 1000);
    off.record(big);
    EXPECT_EQ(off.size(), 0);
}

// Each test sets up its own options and starts the server with them, since the limits differ.
// Complete requests go through nam_, and the unfinished ones through raw sockets.
class DevserverLimits : public ::testing::Test {
protected:
    void start(DevServerOptions options)
    {
        server_ = std::make_unique<DevServer>(options);
        // A failure here leaves just start(), and the calling test carries on.
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
    }
    // A raw connection, for requests that a real client would never leave half-sent.
    std::unique_ptr<QTcpSocket> connectRaw(bool expectToStay = true)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server_->port());
        // A connection past the cap may be closed again before the connected state is seen, so
        // waiting for that state could fail; such callers pass false and wait for the close.
        if (expectToStay) {
            EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        }
        return socket;
    }
    // A socket that was never connected has this state too, so the answer means something just
    // after connectRaw().
    static bool closedByServer(QTcpSocket& socket) { return socket.state() == QAbstractSocket::UnconnectedState; }

    // Declared before nam_, so the server is destroyed after the client that holds connections to
    // it.
    std::unique_ptr<DevServer> server_;
    QNetworkAccessManager nam_;
};

TEST_F(DevserverLimits, LargeBodiesToAMissingPathLeaveTheMemoryBounded)
{
    DevServerOptions options;
    // Twelve bodies of 512 KiB make 6 MiB, six times what the log may keep, so older content has
    // to go.
    options.requestLogBytes = 1024 * 1024;
    start(options);
    const QByteArray body(512 * 1024, 'z');
    for (int i = 0; i < 12; ++i) {
        const Reply r = send(nam_, server_->baseUrl(), {"POST", "/nowhere", body, "application/octet-stream"});
        ASSERT_EQ(r.status, 404);
    }
    EXPECT_LE(server_->requestLog().bytes(), 1024 * 1024);
    EXPECT_GE(server_->requestLog().size(), 1);
    // The bytes held for reading are released apart from the log, and perhaps a little after the
    // reply, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return server_->bufferedBytes() == 0; }));
}

TEST_F(DevserverLimits, IncompleteRequestsShareOneCapOfBufferedBytes)
{
    DevServerOptions options;
    // The cap is 3,145,728 bytes. Two peers hold 2,457,600 bytes of body and fit; a third would
    // bring it to 3,686,400. It is the bytes received that count, not those announced, as two
    // lengths of 2,000,000 already exceed the cap.
    options.maxBufferedBytes = 3 * 1024 * 1024;
    start(options);
    const QByteArray chunk(1200 * 1024, 'q');
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(connectRaw());
        // The chunk of 1,228,800 bytes is shorter than the announced length, so the request stays
        // incomplete and its bytes stay held.
        peers.back()->write("PUT /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n" + chunk);
    }
    // The third half-sent body no longer fits: that peer is turned away, the others stay.
    ASSERT_TRUE(waitUntil(
        [&] { return std::any_of(peers.begin(), peers.end(), [](const auto& p) { return closedByServer(*p); }); }));
    EXPECT_LE(server_->bufferedBytes(), options.maxBufferedBytes);
    int turnedAway = 0;
    for (const auto& p : peers) {
        if (closedByServer(*p)) {
            ++turnedAway;
            // The socket keeps what it received after the connection has closed, so the reply can
            // still be read.
            EXPECT_TRUE(p->readAll().startsWith("HTTP/1.1 503"));
        }
    }
    EXPECT_EQ(turnedAway, 1);
    // A body too large for the whole cap is refused from its head.
    auto tooLarge = connectRaw();
    // 4,000,000 is more than the cap of 3,145,728, and no body byte is sent, so the answer can
    // come from the announced length alone.
    tooLarge->write("PUT /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return closedByServer(*tooLarge); }));
    EXPECT_TRUE(tooLarge->readAll().startsWith("HTTP/1.1 413"));
}

TEST_F(DevserverLimits, AConnectionWithoutACompleteRequestIsClosedAfterItsIdleTime)
{
    DevServerOptions options;
    options.idleTimeout = std::chrono::milliseconds(300);
    start(options);
    // Three ways to be idle: nothing sent, a head without its closing blank line, and a connection
    // whose request was already answered.
    auto silent = connectRaw();
    auto halfSent = connectRaw();
    halfSent->write("GET /server_addresses_1.1.json HTTP/1.1\r\nHost: x\r\n");
    auto answered = connectRaw();
    answered->write("GET /server_addresses_1.1.json HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return answered->bytesAvailable() > 0; }));
    EXPECT_TRUE(answered->readAll().startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*silent) && closedByServer(*halfSent); }));
    // Kept alive only for its idle time, too.
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*answered); }));
    // The clients have seen the close; this waits until the server has dropped its own record of
    // the connections as well.
    EXPECT_TRUE(waitUntil([&] { return server_->connectionCount() == 0; }));
}

TEST_F(DevserverLimits, AnUploadThatKeepsSendingOutlastsTheIdleTime)
{
    DevServerOptions options;
    options.idleTimeout = std::chrono::milliseconds(300);
    start(options);
    auto slow = connectRaw();
    const int pieces = 10;
    // The announced length of 1000 must match the ten pieces of 100 bytes, or the request would
    // never be complete.
    slow->write("PUT /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(pieces * 100) + "\r\n\r\n");
    // Three idle times in all, never more than half of one without a byte.
    for (int i = 0; i < pieces; ++i) {
        // Ten pauses of 90 ms take 900 ms against an idle time of 300 ms. The upload survives just
        // if arriving bytes start the time afresh.
        sondrix::testing::processEventsFor(std::chrono::milliseconds(90));
        ASSERT_FALSE(closedByServer(*slow)) << "cut after " << i << " pieces";
        slow->write(QByteArray(100, 'u'));
    }
    ASSERT_TRUE(waitUntil([&] { return slow->bytesAvailable() > 0 || closedByServer(*slow); }));
    // The path does not exist, so 404 is the normal answer, and it shows that the request was
    // handled and not cut off.
    EXPECT_TRUE(slow->readAll().startsWith("HTTP/1.1 404"));
}

TEST_F(DevserverLimits, TheHeadLimitHoldsExactlyWhereverTheReadsEnd)
{
    start({});
    const QByteArray line = "GET /server_addresses_1.1.json HTTP/1.1\r\nHost: x\r\n";
    // A filler header brings the head, closing blank line included, to the given size.
    const auto head = [&](qsizetype size) {
        const QByteArray start = line + "X-Fill: ";
        // The 4 stands for the two line ends that close the head. The text before the filler takes
        // 58 bytes, so a head of 65,536 bytes gets 65,474 filler characters.
        return start + QByteArray(size - start.size() - 4, 'f') + "\r\n\r\n";
    };
    // The limit of 64 KiB is inclusive: 65,536 bytes pass and 65,537 do not, whether the end of
    // the head comes with the rest or later.
    const struct {
        const char* name;
        QByteArray bytes;
        bool inOneWrite;
        bool accepted;
    } cases[] = {
        {"at the limit", head(64 * 1024), true, true},
        {"one byte over, in one read", head(64 * 1024 + 1), true, false},
        {"far over, in one read", head(200 * 1024), true, false},
        {"one byte over, the end in a later read", head(64 * 1024 + 1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = connectRaw();
        if (c.inOneWrite) {
            peer->write(c.bytes);
        } else {
            // This part is 65,533 bytes long, still under the limit and without an end. The last
            // four bytes bring it to 65,537, so the size has to be checked again once the end is
            // found.
            peer->write(c.bytes.left(c.bytes.size() - 4));
            peer->flush();
            sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // the rest comes in a later read
            peer->write(c.bytes.right(4));
        }
        ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() > 0 || closedByServer(*peer); }));
        // The wait above may return at the first byte of the reply, or at the close.
        sondrix::testing::processEventsFor(std::chrono::milliseconds(20));  // the rest of the reply
        const QByteArray reply = peer->readAll();
        EXPECT_TRUE(reply.startsWith(c.accepted ? "HTTP/1.1 200" : "HTTP/1.1 400")) << reply.left(200).toStdString();
    }
}

TEST_F(DevserverLimits, ConnectionsPastTheCapAreTurnedAwayAndTheServerGoesOnAnswering)
{
    DevServerOptions options;
    options.maxConnections = 3;
    start(options);
    // The sockets have to stay in this vector, since destroying one would close its connection and
    // free a place.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectRaw());
    }
    // A client can be connected before the server has taken the connection in, so the count is
    // awaited before the next one is opened.
    ASSERT_TRUE(waitUntil([&] { return server_->connectionCount() == 3; }));
    // The fourth peer sends nothing; it is refused for being there, not for a request.
    auto extra = connectRaw(false);
    ASSERT_TRUE(waitUntil([&] { return closedByServer(*extra); }));
    const QByteArray refusal = extra->readAll();
    EXPECT_TRUE(refusal.startsWith("HTTP/1.1 503")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("Too many connections"));

    held.front()->disconnectFromHost();
    // The freed place must show in the count first, or the new request could still meet the cap
    // and get 503.
    ASSERT_TRUE(waitUntil([&] { return server_->connectionCount() == 2; }));
    const Reply r = send(nam_, server_->baseUrl(), {"GET", "/server_addresses_1.1.json"});
    EXPECT_EQ(r.status, 200);
}

}  // namespace
}  // namespace sondrix::devserver::testing
