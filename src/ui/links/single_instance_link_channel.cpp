#include "ui/links/single_instance_link_channel.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "core/deep_link_source.h"
#include "core/folders.h"

namespace sondrix::ui {

namespace {

const char* const kBufferProperty = "sondrixLinkBuffer";

}  // namespace

SingleInstanceLinkChannel::SingleInstanceLinkChannel(core::DeepLinkSource* source, QObject* parent)
    : QObject(parent), source_(source), server_(new QLocalServer(this))
{
    // Only this user may connect: the socket file is created without group or other access.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceLinkChannel::onNewConnection);
}

SingleInstanceLinkChannel::~SingleInstanceLinkChannel() = default;

QString SingleInstanceLinkChannel::serverName(const QString& userId, const QString& resolvedBasePath)
{
    const QByteArray digest = QCryptographicHash::hash(resolvedBasePath.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sondrix-links-") + userId + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
}

QString SingleInstanceLinkChannel::defaultServerName()
{
    const QDir base = core::folders_detail::returnBasePath();
    const QString resolved = base.canonicalPath().isEmpty() ? base.absolutePath() : base.canonicalPath();
    return serverName(QString::number(::getuid()), resolved);
}

bool SingleInstanceLinkChannel::isListening() const
{
    return server_->isListening();
}

bool SingleInstanceLinkChannel::listen(const QString& name)
{
    error_.clear();
    // Ask first: with user-only access the server is bound under a temporary name and then renamed, which
    // would silently take the name away from a running instance.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.abort();
            error_ = QStringLiteral("another instance is running");
            return false;
        }
    }
    if (server_->listen(name)) {
        return true;
    }
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered: a socket left behind by a run that ended without cleaning up.
        QLocalServer::removeServer(name);
        if (server_->listen(name)) {
            return true;
        }
    }
    error_ = server_->errorString();
    return false;
}

bool SingleInstanceLinkChannel::passToRunningInstance(const QString& name, const QString& link, int timeoutMs)
{
    QByteArray line = link.trimmed().toUtf8();
    if (line.isEmpty() || line.size() > kMaxLinkBytes || line.contains('\n') || line.contains('\r')) {
        return false;
    }
    line.append('\n');
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(line);
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return written;
}

void SingleInstanceLinkChannel::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void SingleInstanceLinkChannel::onReadyRead(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer.append(socket->readAll());
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QString link = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        if (!link.isEmpty() && source_) {
            source_->publish(link);
        }
    }
    if (buffer.size() > kMaxLinkBytes) {
        // Not a link: drop the peer rather than buffer without bound.
        socket->setProperty(kBufferProperty, QByteArray());
        socket->abort();
        return;
    }
    socket->setProperty(kBufferProperty, buffer);
}

}  // namespace sondrix::ui
