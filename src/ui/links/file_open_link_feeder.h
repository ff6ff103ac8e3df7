#pragma once
// Publishes the URL events that the platform sends to the application (a link opened elsewhere while the
// application runs) into the link stream.
// THREADING: main thread only (an event filter on the application object).
#include <QObject>
#include <QPointer>

namespace sondrix::core {
class DeepLinkSource;
}

namespace sondrix::ui {

class FileOpenLinkFeeder : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed.
    explicit FileOpenLinkFeeder(core::DeepLinkSource* source, QObject* parent = nullptr);
    ~FileOpenLinkFeeder() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<core::DeepLinkSource> source_;
};

}  // namespace sondrix::ui
