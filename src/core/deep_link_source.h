#pragma once
// The stream of links opened on this machine for the application: whatever the platform hands over (an
// URL event, a link passed on by a second start) is published here; listeners subscribe to linkOpened.
// THREADING: main thread only; feeders on other threads must publish through a queued call.
#include <QObject>
#include <QString>
#include <QUrl>

namespace sondrix::core {

class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    explicit DeepLinkSource(QObject* parent = nullptr);

public slots:
    // The link exactly as the platform delivered it; empty texts are dropped.
    void publish(const QString& link);
    void publishUrl(const QUrl& url);

signals:
    // Broadcast to every listener that is connected when the link arrives; nothing is replayed.
    void linkOpened(const QString& link);
};

}  // namespace sondrix::core
