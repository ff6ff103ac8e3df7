#pragma once
// The local end of the browser's redirect: listens on 127.0.0.1 and ::1 on one port, answers every request
// with 200 and the given page, and reports the query of a request whose "state" it was told to expect.
// Each expected state completes once; requests without a known state only get the page.
// THREADING: main thread only (a QObject with its sockets).
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

namespace sondrix::client::oidc {

// A free TCP port on 127.0.0.1, as the system hands it out (the socket is closed again).
quint16 findAvailablePort();

// The page the browser shows after the redirect.
QByteArray authorizationSuccessPage();

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxHeadBytes = 16 * 1024;

    explicit LoopbackListener(QByteArray page = authorizationSuccessPage(), QObject* parent = nullptr);
    ~LoopbackListener() override;

    // Binds both loopback addresses on one free port (IPv4 only where the system has no IPv6).
    bool listen();
    void close();
    bool isListening() const { return v4_.isListening(); }
    bool listensOnIpv6() const { return v6_.isListening(); }
    quint16 port() const { return v4_.serverPort(); }

    void expectState(const QString& state) { states_.insert(state); }

signals:
    // The full query of the request that carried an expected state.
    void redirected(const QString& query);

private:
    void accept(QTcpServer* server);
    void onData(class QTcpSocket* socket);

    QByteArray page_;
    QTcpServer v4_;
    QTcpServer v6_;
    QSet<QString> states_;
};

}  // namespace sondrix::client::oidc
