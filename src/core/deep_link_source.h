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
    // A link that was opened but could not be handed over as one (too long, or holding line breaks);
    // `excerpt` is what may be shown of it.
    void publishRefused(const QString& excerpt);

signals:
    // Broadcast to every listener that is connected when the link arrives; nothing is replayed.
    void linkOpened(const QString& link);
    void linkRefused(const QString& excerpt);
};

}  // namespace sondrix::core
