/*
 * Turns the bytes of one socket into requests for a handler and writes the answers back.
 * onReadyRead() adds bytes to buffer_, and parseAvailable() cuts a head and then a body from its
 * front and hands the request over. busy_ then holds back further parsing until an answering
 * method clears it, so pipelined requests are answered in order. respond() sets the parser going
 * again, while the stalling methods leave busy_ as it is. charge() corrects the shared budget
 * after a read and when a request leaves the buffer.
 */
#include "devserver/http_connection.h"

#include <QTimer>

namespace sondrix::devserver {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
// A signed-link upload of 1 GiB (the benchmarks' largest) fits.
constexpr qint64 kMaxBody = 1LL << 30;

// The path, its decoded segments and the query of the request's target.
void splitTarget(HttpRequest& request)
{
    const qsizetype mark = request.target.indexOf('?');
    request.hasQueryMark = mark >= 0;
    request.rawPath = mark >= 0 ? request.target.left(mark) : request.target;
    request.rawQuery = mark >= 0 ? request.target.mid(mark + 1) : QByteArray();
    request.query = parseQuery(request.rawQuery);
    // The split comes before the decoding, so an encoded slash stays inside its segment:
    // "/a/b%2Fc" gives "a" and "b/c". The path "/" gives one empty segment.
    QList<QByteArray> pieces = request.rawPath.split('/');
    if (!pieces.isEmpty() && pieces.first().isEmpty()) {
        pieces.removeFirst();
    }
    for (const QByteArray& piece : pieces) {
        request.segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(piece)));
    }
}

// The header lines after the request line; false on a line without a name before its colon.
bool readHeaderLines(const QList<QByteArray>& lines, HttpRequest& request)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}
}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, Handler handler, QObject* parent, BufferBudget* budget,
                               std::chrono::milliseconds idleTimeout)
    : QObject(parent), socket_(socket), handler_(std::move(handler)), budget_(budget)
{
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (idleTimeout.count() > 0) {
        // A peer that opens a connection and never completes a request would hold it for good.
        idle_ = new QTimer(this);
        idle_->setSingleShot(true);
        idle_->setInterval(idleTimeout);
        connect(idle_, &QTimer::timeout, this, &HttpConnection::drop);
        idle_->start();
    }
    // Data may already be waiting when the connection is handed over.
    QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
}

HttpConnection::~HttpConnection()
{
    // Gives back what an unfinished request still had counted; otherwise each broken-off upload
    // would shrink the budget for the other connections.
    if (budget_) {
        budget_->used -= charged_;
    }
}

void HttpConnection::charge()
{
    if (!budget_) {
        return;
    }
    // Only the difference is booked: with 100 bytes charged and 150 now buffered, used grows by
    // 50; an emptied buffer takes the whole charge off again.
    budget_->used += buffer_.size() - charged_;
    charged_ = buffer_.size();
}

void HttpConnection::armIdleTimer()
{
    if (idle_) {
        idle_->start();
    }
}

quint16 HttpConnection::localPort() const
{
    return socket_ ? socket_->localPort() : 0;
}

void HttpConnection::onReadyRead()
{
    if (!socket_ || stalled_) {
        return;
    }
    const QByteArray arrived = socket_->readAll();
    buffer_.append(arrived);
    charge();
    // The idle time counts from the last byte: a slow upload that keeps sending is not idle.
    if (!arrived.isEmpty() && !busy_) {
        armIdleTimer();
    }
    // The connection whose read finds the limit crossed is the one refused, and its bytes are
    // released first. The busy_ test keeps this reply from going out ahead of the one that a
    // request already handed over still awaits.
    if (budget_ && budget_->limit > 0 && budget_->used > budget_->limit && !busy_) {
        buffer_.clear();
        charge();
        fail(503, QStringLiteral("Too much request data in progress"));
        return;
    }
    parseAvailable();
}

void HttpConnection::parseAvailable()
{
    while (!busy_ && socket_) {
        if (!haveHead_) {
            // The head with its closing blank line holds at most kMaxHead bytes, however the reads split it.
            const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
            // Without a blank line in 65536 bytes the head can no longer fit, so waiting would be
            // pointless. With one found, headEnd may be 65532 at most; a headEnd of -1 gives 3 and
            // passes the second test.
            if ((headEnd < 0 && buffer_.size() >= kMaxHead) || headEnd + 4 > kMaxHead) {
                fail(400, QStringLiteral("Request head too large"));
                return;
            }
            if (headEnd < 0) {
                return;
            }
            if (!parseHead(headEnd)) {
                return;
            }
        }
        if (chunked_) {
            if (!readChunkedBody()) {
                return;
            }
        } else {
            // Bytes beyond the declared length stay in the buffer as the start of the next
            // request.
            if (buffer_.size() < contentLength_) {
                return;
            }
            current_.body = buffer_.left(contentLength_);
            buffer_.remove(0, contentLength_);
        }
        haveHead_ = false;
        // Set before the handler runs, because the handler may call respond() directly, which
        // clears the flag. Set afterwards, it would stay true and no further request would be
        // parsed.
        busy_ = true;
        charge();
        if (idle_) {
            idle_->stop();
        }
        HttpRequest request = std::move(current_);
        current_ = HttpRequest();
        handler_(this, std::move(request));
    }
}

bool HttpConnection::parseHead(qsizetype headEnd)
{
    const QByteArray head = buffer_.left(headEnd);
    buffer_.remove(0, headEnd + 4);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400, QStringLiteral("Malformed request line"));
        return false;
    }
    current_ = HttpRequest();
    current_.method = requestLine[0];
    current_.target = requestLine[1];
    splitTarget(current_);
    if (!readHeaderLines(lines, current_)) {
        fail(400, QStringLiteral("Malformed header"));
        return false;
    }
    if (!readBodyFraming()) {
        return false;
    }
    // The interim answer is for a client that holds its body back, so it is left out when a body
    // of known length has already arrived in full.
    if (current_.header("Expect").toLower() == "100-continue" && (chunked_ || contentLength_ > buffer_.size())) {
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    const QByteArray connection = current_.header("Connection").toLower();
    closeAfterReply_ = connection.contains("close") || requestLine[2] == "HTTP/1.0";
    haveHead_ = true;
    return true;
}

bool HttpConnection::readBodyFraming()
{
    chunked_ = current_.header("Transfer-Encoding").toLower().contains("chunked");
    contentLength_ = 0;
    if (chunked_ || !current_.hasHeader("Content-Length")) {
        return true;
    }
    bool ok = false;
    contentLength_ = current_.header("Content-Length").toLongLong(&ok);
    if (!ok || contentLength_ < 0) {
        fail(400, QStringLiteral("Bad Content-Length"));
        return false;
    }
    // Refused on the declared length, before the bytes arrive: a body above the budget limit could
    // not be buffered in full anyway.
    if (contentLength_ > kMaxBody || (budget_ && budget_->limit > 0 && contentLength_ > budget_->limit)) {
        fail(413, QStringLiteral("Request body too large"));
        return false;
    }
    return true;
}

// Returns false both when more bytes are needed and when fail() has already answered. Each call
// starts over at the front of the buffer. For "4\r\nabcd\r\n0\r\n\r\n" pos goes 0, 3, 9, 12, 14,
// and 14 bytes are removed.
bool HttpConnection::readChunkedBody()
{
    // Decodes as far as the buffer allows; consumes nothing until the whole body is there.
    QByteArray body;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lineEnd = buffer_.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return false;
        }
        bool ok = false;
        // Sizes are hexadecimal, and anything after a ";" is an extension that is ignored: "1a;x"
        // means 26 bytes.
        const qint64 size = buffer_.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || body.size() + size > kMaxBody) {
            fail(400, QStringLiteral("Bad chunk"));
            return false;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = buffer_.indexOf("\r\n", pos);
            if (trailerEnd < 0) {
                return false;
            }
            pos = trailerEnd + 2;
            break;
        }
        if (buffer_.size() < pos + size + 2) {
            return false;
        }
        body.append(buffer_.mid(pos, size));
        pos += size + 2;
    }
    buffer_.remove(0, pos);
    current_.body = body;
    return true;
}

void HttpConnection::fail(int status, const QString& message)
{
    closeAfterReply_ = true;
    busy_ = true;
    respond(HttpResponse::detail(status, message));
}

QByteArray HttpConnection::serialize(const HttpResponse& response, bool forceClose) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& h : response.headers) {
        // A Content-Length among the headers is dropped, and the line written below counts the
        // whole body instead. respondTruncated() relies on this: for a body of 10 bytes it
        // announces 10 and sends 5.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            continue;
        }
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!response.closeDelimited) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    if (forceClose || response.closeDelimited) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
    return out;
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (!socket_) {
        return;
    }
    busy_ = false;
    socket_->write(serialize(response, closeAfterReply_) + response.body);
    if (closeAfterReply_ || response.closeDelimited) {
        socket_->disconnectFromHost();
        return;
    }
    armIdleTimer();
    if (!buffer_.isEmpty()) {
        // Posted to the event loop instead of called, since respond() may be running inside the
        // handler call of parseAvailable() and would otherwise nest deeper with each pipelined
        // request.
        QTimer::singleShot(0, this, &HttpConnection::parseAvailable);
    }
}

void HttpConnection::drop()
{
    if (!socket_) {
        return;
    }
    busy_ = false;
    buffer_.clear();
    charge();
    socket_->abort();
    deleteLater();
}

void HttpConnection::respondTruncated(const HttpResponse& response)
{
    if (!socket_) {
        return;
    }
    busy_ = false;
    socket_->write(serialize(response, true) + response.body.left(response.body.size() / 2));
    socket_->flush();
    socket_->disconnectFromHost();
}

void HttpConnection::respondStalled(const HttpResponse& response)
{
    if (!socket_) {
        return;
    }
    socket_->write(serialize(response, false) + response.body.left(response.body.size() / 2));
    socket_->flush();
    stall();
}

void HttpConnection::stall()
{
    // onReadyRead() returns at once from now on. The idle timer has to stop too, or it would drop
    // the connection that should stay open.
    stalled_ = true;
    if (idle_) {
        idle_->stop();
    }
}

}  // namespace sondrix::devserver
