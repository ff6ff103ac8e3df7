#pragma once
// Hands links from a second start of the application to the running one: the first instance serves a
// local socket named after the user and the resolved base folder (reachable by that user only); a later
// start that is given a link passes it over the socket and ends. Each received line is published into
// the link stream, where it is checked like any other link.
// THREADING: main thread only (the server and its sockets live on the thread that created them).
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace sondrix::core {
class DeepLinkSource;
}

namespace sondrix::ui {

class SingleInstanceLinkChannel : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceLinkChannel(core::DeepLinkSource* source, QObject* parent = nullptr);
    ~SingleInstanceLinkChannel() override;

    // "sondrix-links-<user id>-<16 hex digits of the folder's SHA-256>".
    static QString serverName(const QString& userId, const QString& resolvedBasePath);
    // The name for this user and this run's base folder.
    static QString defaultServerName();

    // Starts serving. False when another instance already serves the name or the socket cannot be made
    // (errorString() says why). A socket left behind by a crashed run is replaced.
    bool listen(const QString& name);
    bool isListening() const;
    QString errorString() const { return error_; }

    // Sends the link to the instance serving `name`; false when none accepts it within the time-out.
    static bool passToRunningInstance(const QString& name, const QString& link, int timeoutMs = 2000);

    // Longest link accepted; a connection that sends more without a line break is dropped.
    static constexpr qsizetype kMaxLinkBytes = 8192;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QPointer<core::DeepLinkSource> source_;
    QLocalServer* server_;
    QString error_;
};

}  // namespace sondrix::ui
