// The HTTP layer: query decoding, exact path matching, one path segment per placeholder, and requests
// that arrive in pieces, chunked or several on one connection.
#include <QTcpSocket>

#include "server_fixture.h"
#include "support/run_task.h"

namespace sondrix::devserver::testing {
namespace {

TEST(QueryDecoding, KeepsOrderRepeatsAndEmptyValues)
{
    // The text is split at & and = before it is decoded, so %26 inside a value becomes a plain &
    // and starts no new pair. A plus turns into a space, and the three bytes %E2%82%AC become one
    // character. The names with an empty value and with no equals sign both give an empty value.
    const QueryList q = parseQuery("name=&include=schemas&include=users&username=a+b%26c&flag&x=%E2%82%AC");
    const QueryList expected{{QStringLiteral("name"), QString()},
                             {QStringLiteral("include"), QStringLiteral("schemas")},
                             {QStringLiteral("include"), QStringLiteral("users")},
                             {QStringLiteral("username"), QStringLiteral("a b&c")},
                             {QStringLiteral("flag"), QString()},
                             {QStringLiteral("x"), QStringLiteral("€")}};
    // The list is compared in order, so the two include entries must keep their places. Qt treats
    // a null and an empty string as equal here.
    EXPECT_EQ(q, expected);
}

TEST(QueryDecoding, EncodingRoundTrips)
{
    // Each pair is checked in both directions. Letters, digits and the marks - . _ ~ pass
    // unchanged, a space becomes a plus, and other characters are escaped byte by byte as UTF-8.
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {{"a b&c", "a+b%26c"}, {"a-b._~", "a-b._~"}, {"x/y?z=1", "x%2Fy%3Fz%3D1"}, {"€", "%E2%82%AC"}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(encodeQueryComponent(text), QByteArray(c.encoded));
        EXPECT_EQ(decodeQueryComponent(c.encoded), text);
    }
}

class HttpTest : public ServerTest {
protected:
    // Writes raw bytes on one connection and collects everything the server sends back until `until` holds.
    QByteArray exchange(const QList<QByteArray>& pieces, const std::function<bool(const QByteArray&)>& until)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server().port());
        EXPECT_TRUE(socket.waitForConnected(5000));
        QByteArray received;
        // The handler gathers data while the event loop runs, both between the pieces and in the
        // final wait, so an early answer is not lost.
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            socket.flush();
            sondrix::testing::processEventsFor(std::chrono::milliseconds(20));  // each piece in a read of its own
        }
        (void)sondrix::testing::waitUntil([&] { return until(received); });
        // The result of the wait is dropped on purpose: the caller gets whatever has arrived even
        // if the condition never held, and its own checks then print it.
        return received;
    }
};

TEST_F(HttpTest, PathsMatchExactlyIncludingTheTrailingSlash)
{
    const QByteArray token = tokenFor(seed::kAlice);
    // A slash too many or too few gives 404, as the dataset path has one and the me path has none.
    // The DELETE case has a known path with a method it does not take, and so gives 405 instead.
    const struct {
        QByteArray method;
        QByteArray target;
        int status;
    } cases[] = {
        {"GET", "/api/v3/me", 200},
        {"GET", "/api/v3/me/", 404},
        {"GET", "/api/v2/dataset?dataset_uuid=" + seed::kCooldown1.toUtf8(), 404},
        {"GET", "/api/v2/dataset/?dataset_uuid=" + seed::kCooldown1.toUtf8(), 200},
        {"DELETE", "/api/v2/dataset/?dataset_uuid=" + seed::kCooldown1.toUtf8(), 405},
        {"GET", "/api/v3/scopes/", 404},
        {"GET", "/api/v2/users", 404},
    };
    for (const auto& c : cases) {
        const Reply r = send({c.method, c.target, {}, {}, token});
        EXPECT_EQ(r.status, c.status) << c.method.toStdString() << ' ' << c.target.toStdString();
    }
}

TEST_F(HttpTest, AnEncodedSlashStaysInsideItsSegment)
{
    // The path is split into segments before %2F is decoded, so the placeholder receives a/b.
    // Decoding first would give one segment more and miss the route. The status would be 404
    // either way, hence the check of the detail text.
    const Reply r = get("/api/v3/users/a%2Fb/usergroups", tokenFor(seed::kAdmin));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.detail(), "User a/b not found");
    // The log keeps the target as it was sent, still encoded.
    EXPECT_EQ(server().requestLog().entries().last().target, "/api/v3/users/a%2Fb/usergroups");
}

TEST_F(HttpTest, ServesSeveralRequestsOnOneConnectionAndBodiesInPieces)
{
    const QByteArray body = R"({"name":"sync agent"})";
    const QByteArray token = tokenFor(seed::kAlice);
    const QByteArray first = "GET /api/v3/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    const QByteArray second =
        "POST /api/v3/api-tokens HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    const QByteArray received =
        exchange({first + second.left(20), second.mid(20), body.left(5), body.mid(5)},
                 [](const QByteArray& r) { return r.count("HTTP/1.1 200") == 2 && r.contains("api_token"); });
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 2) << received.toStdString();
    EXPECT_EQ(state().apiTokens.size(), 1);
}

TEST_F(HttpTest, ReadsChunkedBodies)
{
    const QByteArray token = tokenFor(seed::kAlice);
    // Chunk sizes are hexadecimal: 5 bytes and then d, which is 13, make the 18 bytes of the body.
    // The chunk of size 0 ends it.
    const QByteArray request = "POST /api/v3/api-tokens HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                               "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "5\r\n{\"nam\r\nd\r\ne\":\"chunked\"}\r\n0\r\n\r\n";
    const QByteArray received = exchange({request}, [](const QByteArray& r) { return r.contains("api_token"); });
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.toStdString();
    ASSERT_EQ(state().apiTokens.size(), 1);
    EXPECT_EQ(state().apiTokens.first().name, QStringLiteral("chunked"));
    // The logged body is the joined content, without the sizes and line breaks of the chunks.
    EXPECT_EQ(server().requestLog().entries().last().body, R"({"name":"chunked"})");
}

TEST_F(HttpTest, AnswersMalformedRequestsWith400AndCloses)
{
    // A request line needs a method, a target and a version; this one has a single word. The blank
    // line completes the head, so the server has to judge it and not wait for more.
    const QByteArray received = exchange({"NONSENSE\r\n\r\n"}, [](const QByteArray& r) { return !r.isEmpty(); });
    EXPECT_TRUE(received.startsWith("HTTP/1.1 400")) << received.toStdString();
    EXPECT_TRUE(received.contains("Connection: close"));
}

TEST_F(HttpTest, ListensOnLoopbackOnly)
{
    QTcpSocket socket;
    EXPECT_EQ(server().baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server().port()));
    socket.connectToHost(QHostAddress::LocalHost, server().port());
    EXPECT_TRUE(socket.waitForConnected(5000));
    EXPECT_EQ(socket.peerAddress(), QHostAddress(QHostAddress::LocalHost));
}

}  // namespace
}  // namespace sondrix::devserver::testing
