/*
 * Receives a browser's redirect on the loopback addresses. Both servers feed accept(), which hands
 * each socket to onData(); that method gathers the request head across reads, answers once and
 * closes the connection. The partial head and the answered mark live as properties on the socket,
 * so parallel connections do not mix. A state has to be registered before its request arrives for
 * redirected() to fire.
 */
#include "client/oidc/loopback_listener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace sondrix::client::oidc {

quint16 findAvailablePort()
{
    // Port 0 lets the system choose. The number is read before close(), since a closed server
    // reports port 0, and 0 is also the result when binding fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray authorizationSuccessPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Authorization Successful</title></head>"
        "<body style=\"display:flex;justify-content:center;align-items:center;height:100vh;margin:0;"
        "font-family:sans-serif\"><div style=\"border:1px solid #888;border-radius:8px;padding:24px 40px;"
        "text-align:center\"><h1>Sondrix has been authorized successfully</h1>"
        "<p>You can now close this tab.</p></div></body></html>\n");
}

LoopbackListener::LoopbackListener(QByteArray page, QObject* parent) : QObject(parent), page_(std::move(page))
{
    connect(&v4_, &QTcpServer::newConnection, this, [this] { accept(&v4_); });
    connect(&v6_, &QTcpServer::newConnection, this, [this] { accept(&v6_); });
}

LoopbackListener::~LoopbackListener()
{
    close();
}

bool LoopbackListener::listen()
{
    // A QTcpServer that already listens refuses a second listen(), so a repeated call starts from
    // closed servers.
    close();
    // "localhost" may resolve to either address, so both must be ours on the same port. A port that is free
    // on 127.0.0.1 but taken on ::1 is given back and another one tried (a few times only).
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!v4_.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        if (v6_.listen(QHostAddress::LocalHostIPv6, v4_.serverPort())) {
            return true;
        }
        // Tells a port taken on ::1 from a missing IPv6 loopback: if even a system-chosen port
        // cannot be bound there, retrying is pointless and v4_ stays open.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0)) {
            return true;  // no IPv6 loopback on this system: 127.0.0.1 alone is reachable
        }
        v4_.close();
    }
    return false;
}

void LoopbackListener::close()
{
    v4_.close();
    v6_.close();
}

void LoopbackListener::accept(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are handled here.
        if (socket->bytesAvailable() > 0) {
            onData(socket);
        }
    }
}

void LoopbackListener::onData(QTcpSocket* socket)
{
    QByteArray head = socket->property("head").toByteArray();
    if (head.size() >= maxHeadBytes || socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The 4 extra bytes leave room for the blank line after a head of full size: with 16380 bytes
    // held, up to 8 more are read.
    head += socket->read(maxHeadBytes - head.size() + 4);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= maxHeadBytes) {
            socket->write(
                "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->setProperty("answered", true);
            socket->disconnectFromHost();
        } else {
            socket->setProperty("head", head);
        }
        return;
    }
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    QString query;
    // "GET /?state=x HTTP/1.1" splits into 3 parts; any other shape leaves the query empty and
    // gets just the page.
    if (requestLine.size() == 3) {
        const QUrl target(QString::fromLatin1(requestLine[1]));
        query = target.query(QUrl::FullyEncoded);
    }
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
    socket->write(reply);
    socket->disconnectFromHost();

    const QString state = QUrlQuery(query).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // remove() is true just the first time, so a reloaded page does not emit again.
    if (!state.isEmpty() && states_.remove(state)) {
        emit redirected(query);
    }
}

}  // namespace sondrix::client::oidc
