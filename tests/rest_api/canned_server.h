#pragma once
// A raw HTTP server on 127.0.0.1:0 that answers every request with the next canned reply, byte for byte:
// for replies the stand-in server does not give (an empty JSON body, redirects).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace sondrix::rest::api::testing {

class CannedServer {
public:
    CannedServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void push(const QByteArray& reply) { replies_.append(reply); }
    // A complete reply with a status line, the given headers and body.
    static QByteArray reply(int status, const QByteArray& headers, const QByteArray& body = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // The request heads received, in order.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        requests_.append(buffer.left(end));
        buffer.clear();
        socket->write(replies_.isEmpty() ? reply(500, {}) : replies_.takeFirst());
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QList<QByteArray> replies_;
    QList<QByteArray> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace sondrix::rest::api::testing
