#pragma once
// Keeps one instance per user and base folder, and hands links from a later start to it: the first
// instance serves a local socket named after the user and the resolved base folder, in the user's private
// runtime folder; only peers running as the same user are answered or handed anything. A later start that finds it
// answering passes on what it was given and ends, so two processes never write the same stores. Each received line is
// published into the link stream, where it is checked like any other link; a link the later start could not pass on
// (too long, or holding line breaks or other control characters) arrives as a refusal and is reported by the running
// instance. A connection may hand over at most 20 links a second; the rest are dropped with one warning. THREADING:
// main thread only (the server and its sockets live on the thread that created them).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace sondrix::core {
class Clock;
class DeepLinkSource;
}  // namespace sondrix::core

namespace sondrix::ui {

class SingleInstanceLinkChannel : public QObject {
    Q_OBJECT
public:
    // `source` may be set later (setSource); lines that arrive without one are dropped.
    explicit SingleInstanceLinkChannel(core::DeepLinkSource* source = nullptr, QObject* parent = nullptr);
    ~SingleInstanceLinkChannel() override;

    void setSource(core::DeepLinkSource* source);
    // The clock of the rate limit (the wall clock unless set; it must outlive the channel).
    void setClock(const core::Clock* clock) { clock_ = clock; }

    // "sondrix-links-<user id>-<16 hex digits of the folder's SHA-256>".
    static QString serverName(const QString& userId, const QString& resolvedBasePath);
    // The socket path for this user and this run's base folder, in the user's private runtime folder;
    // empty (the reason in `problem`) when there is no such folder.
    static QString defaultServerName(QString* problem = nullptr);

    // Starts serving. False when another instance of this user already serves the name
    // (anotherInstanceAnswered()) or the socket cannot be made (errorString() says why). A socket left
    // behind by a crashed run, or served by another user, is replaced.
    bool listen(const QString& name);
    bool isListening() const;
    bool anotherInstanceAnswered() const { return anotherInstance_; }
    QString errorString() const { return error_; }

    // Asks the instance serving `name`. True when one answered: the link (when not empty) has been handed
    // over, or its refusal when it cannot be passed as a link, and the caller must end. False when no
    // instance of this user answered within the time-out (a socket served by another user gets nothing).
    static bool passToRunningInstance(const QString& name, const QString& link, int timeoutMs = 2000);

    // Whether the link can travel as one line: not empty, at most kMaxLinkBytes, no control characters.
    static bool isPassable(const QString& link);
    // What the running instance shows of a link that could not be passed: control characters
    // percent-encoded, cut to kExcerptChars characters with "…" after a cut.
    static QString refusedLinkExcerpt(const QString& link);

    // Longest link accepted; a connection that sends more without a line break is dropped.
    static constexpr qsizetype kMaxLinkBytes = 8192;
    static constexpr qsizetype kExcerptChars = 200;
    static constexpr int kMaxLinksPerSecond = 20;

private:
    struct Peer {
        QByteArray buffer;
        qint64 windowStartMs = -1;
        int inWindow = 0;
        bool warned = false;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void deliver(Peer& peer, const QByteArray& line);
    qint64 nowMs() const;

    QPointer<core::DeepLinkSource> source_;
    const core::Clock* clock_ = nullptr;
    QLocalServer* server_;
    QHash<QLocalSocket*, Peer> peers_;
    QString error_;
    bool anotherInstance_ = false;
};

}  // namespace sondrix::ui
