#pragma once
// One accepted TCP connection: reads HTTP/1.1 requests one at a time (keep-alive, Content-Length or
// chunked bodies) and writes the replies the server hands back. Besides a normal reply it can misbehave
// on purpose (drop the connection, cut the body short, stall), which the fault knobs ask for.
// The bytes it holds of requests not yet complete count against a budget shared by the server's
// connections, and a connection that brings no complete request within its idle time is closed.
// THREADING: lives on the thread of the server that accepted it.
#include <chrono>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "devserver/http_message.h"

class QTimer;

namespace sondrix::devserver {

// The bytes of incomplete requests that all connections of one server may hold together.
struct BufferBudget {
    qint64 limit = 0;  // 0: no limit
    qint64 used = 0;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection*, HttpRequest)>;

    // `budget` (may be null) must outlive the connection; an idle time of 0 never closes.
    HttpConnection(QTcpSocket* socket, Handler handler, QObject* parent = nullptr, BufferBudget* budget = nullptr,
                   std::chrono::milliseconds idleTimeout = {});
    ~HttpConnection() override;

    // Sends the reply and goes on with the next request on this connection (unless it is to close).
    void respond(const HttpResponse& response);
    // Closes the connection at once, without any reply.
    void drop();
    // Sends the headers with the full Content-Length but only the first half of the body, then closes.
    void respondTruncated(const HttpResponse& response);
    // The head and half the body, then silence with the connection open.
    void respondStalled(const HttpResponse& response);
    // Never answers; the connection stays open until the client gives up or the server stops.
    void stall();

    quint16 localPort() const;

private:
    void onReadyRead();
    void parseAvailable();
    bool parseHead(qsizetype headEnd);
    // Chunked or of a checked Content-Length; false (answered) when the length is bad or too large.
    bool readBodyFraming();
    bool readChunkedBody();
    void fail(int status, const QString& message);
    QByteArray serialize(const HttpResponse& response, bool forceClose) const;
    // Brings the budget in line with what the buffer holds now.
    void charge();
    void armIdleTimer();

    QPointer<QTcpSocket> socket_;
    Handler handler_;
    QByteArray buffer_;
    HttpRequest current_;
    bool haveHead_ = false;
    bool chunked_ = false;
    qint64 contentLength_ = 0;
    bool busy_ = false;  // a request was handed out and awaits its reply
    bool closeAfterReply_ = false;
    bool stalled_ = false;
    BufferBudget* budget_;
    qint64 charged_ = 0;
    QTimer* idle_ = nullptr;
};

}  // namespace sondrix::devserver
