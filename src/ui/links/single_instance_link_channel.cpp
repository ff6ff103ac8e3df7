#include "ui/links/single_instance_link_channel.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "core/app_logger.h"
#include "core/clock.h"
#include "core/deep_link_source.h"
#include "core/folders.h"
#include "core/private_runtime.h"

namespace sondrix::ui {

namespace {

// A line that starts with this byte carries a refusal, never a link: a passable link holds no control
// characters.
constexpr char kRefusalMark = '\x1f';
const QByteArray kRefusalPrefix = QByteArray(1, kRefusalMark) + "refused ";

// Whether the process at the other end of `socket` runs as this user: a socket of another user's making
// must neither stop this start nor receive its links, and a peer of another user must not send any.
bool peerIsThisUser(const QLocalSocket& socket)
{
    const std::optional<uid_t> uid = core::localPeerUid(static_cast<int>(socket.socketDescriptor()));
    return uid && *uid == ::geteuid();
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

}  // namespace

SingleInstanceLinkChannel::SingleInstanceLinkChannel(core::DeepLinkSource* source, QObject* parent)
    : QObject(parent), source_(source), server_(new QLocalServer(this))
{
    // Only this user may connect: the socket file is created without group or other access.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceLinkChannel::onNewConnection);
}

SingleInstanceLinkChannel::~SingleInstanceLinkChannel() = default;

void SingleInstanceLinkChannel::setSource(core::DeepLinkSource* source)
{
    source_ = source;
}

QString SingleInstanceLinkChannel::serverName(const QString& userId, const QString& resolvedBasePath)
{
    const QByteArray digest = QCryptographicHash::hash(resolvedBasePath.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sondrix-links-") + userId + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
}

QString SingleInstanceLinkChannel::defaultServerName(QString* problem)
{
    // In a folder no one else can create in or reach: a name in the shared temporary folder could be
    // taken first by another user, who would then stop every start and receive its links.
    const std::optional<QString> folder = core::privateRuntimeFolder(problem);
    if (!folder) {
        return {};
    }
    const QDir base = core::folders_detail::returnBasePath();
    const QString resolved = base.canonicalPath().isEmpty() ? base.absolutePath() : base.canonicalPath();
    return *folder + QLatin1Char('/') + serverName(QString::number(::geteuid()), resolved);
}

bool SingleInstanceLinkChannel::isListening() const
{
    return server_->isListening();
}

bool SingleInstanceLinkChannel::listen(const QString& name)
{
    error_.clear();
    anotherInstance_ = false;
    if (name.isEmpty()) {
        error_ = QStringLiteral("no private folder for the socket");
        return false;
    }
    // Ask first: with user-only access the server is bound under a temporary name and then renamed, which
    // would silently take the name away from a running instance. A socket that another user serves under
    // the name is not an instance: it is replaced like a stale one.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            const bool ours = peerIsThisUser(probe);
            probe.abort();
            if (ours) {
                anotherInstance_ = true;
                error_ = QStringLiteral("another instance is running");
                return false;
            }
            core::logger().warning(
                QStringLiteral("The link socket %1 was served by another user; it is replaced").arg(name));
            QLocalServer::removeServer(name);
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

bool SingleInstanceLinkChannel::isPassable(const QString& link)
{
    if (link.isEmpty() || link.toUtf8().size() > kMaxLinkBytes) {
        return false;
    }
    return std::none_of(link.begin(), link.end(), isControl);
}

QString SingleInstanceLinkChannel::refusedLinkExcerpt(const QString& link)
{
    QString out;
    qsizetype taken = 0;
    for (; taken < link.size() && out.size() < kExcerptChars; ++taken) {
        const QChar c = link.at(taken);
        if (isControl(c)) {
            for (const char byte : QString(c).toUtf8()) {
                out += QStringLiteral("%%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0')).toUpper();
            }
        } else {
            out += c;
        }
    }
    if (taken < link.size()) {
        out += QChar(0x2026);
    }
    return out;
}

bool SingleInstanceLinkChannel::passToRunningInstance(const QString& name, const QString& link, int timeoutMs)
{
    if (name.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    if (!peerIsThisUser(socket)) {
        // Not an instance of this user's: it gets nothing, and this start goes on.
        socket.abort();
        return false;
    }
    const QString trimmed = link.trimmed();
    if (!trimmed.isEmpty()) {
        const QByteArray line =
            (isPassable(trimmed) ? trimmed.toUtf8() : kRefusalPrefix + refusedLinkExcerpt(trimmed).toUtf8()) + '\n';
        socket.write(line);
        if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0) {
            qWarning("could not hand the link over to the running instance");
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    // An instance answered: this start ends whether or not the hand-over got through.
    return true;
}

void SingleInstanceLinkChannel::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            core::logger().warning(QStringLiteral("A connection to the link socket from another user was refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        peers_.insert(socket, Peer{});
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { peers_.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

qint64 SingleInstanceLinkChannel::nowMs() const
{
    const core::Clock& clock = clock_ ? *clock_ : core::Clock::system();
    return core::toEpochMicros(clock.now()) / 1000;
}

void SingleInstanceLinkChannel::deliver(Peer& peer, const QByteArray& line)
{
    const qint64 now = nowMs();
    if (peer.windowStartMs < 0 || now - peer.windowStartMs >= 1000 || now < peer.windowStartMs) {
        peer.windowStartMs = now;
        peer.inWindow = 0;
    }
    if (peer.inWindow >= kMaxLinksPerSecond) {
        if (!peer.warned) {
            peer.warned = true;
            core::logger().warning(QStringLiteral("Links from another start arrive faster than %1 a second; the "
                                                  "rest of them are dropped")
                                       .arg(kMaxLinksPerSecond));
        }
        return;
    }
    ++peer.inWindow;
    if (!source_) {
        return;
    }
    if (line.startsWith(kRefusalPrefix)) {
        source_->publishRefused(QString::fromUtf8(line.mid(kRefusalPrefix.size())));
    } else {
        source_->publish(QString::fromUtf8(line));
    }
}

void SingleInstanceLinkChannel::onReadyRead(QLocalSocket* socket)
{
    const auto found = peers_.find(socket);
    if (found == peers_.end()) {
        return;
    }
    Peer& peer = *found;
    peer.buffer.append(socket->readAll());
    qsizetype start = 0;
    qsizetype end;
    while ((end = peer.buffer.indexOf('\n', start)) >= 0) {
        const QByteArray line = peer.buffer.mid(start, end - start).trimmed();
        start = end + 1;
        if (!line.isEmpty() && !(line.size() == 1 && line.at(0) == kRefusalMark)) {
            deliver(peer, line);
        }
    }
    peer.buffer.remove(0, start);
    if (peer.buffer.size() > kMaxLinkBytes + kRefusalPrefix.size()) {
        // Not a link: drop the peer rather than buffer without bound.
        peer.buffer.clear();
        socket->abort();
    }
}

}  // namespace sondrix::ui
