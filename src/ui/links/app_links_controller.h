#pragma once
// The deep-link listener of the home route, without widgets: it subscribes to the link stream, checks each
// link and either hands the dataset uuid on (to open or select its tab) or asks for the failure dialog.
// THREADING: main thread only.
#include <functional>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace sondrix::core {
class DeepLinkSource;
}

namespace sondrix::ui {

class LaunchLink;

class AppLinksController : public QObject {
    Q_OBJECT
public:
    // `openDataset` receives the checked uuid (canonical form); `showNoDatasetDialog` the dialog's message.
    using OpenDataset = std::function<void(const QString& uuid)>;
    using ShowNoDatasetDialog = std::function<void(const QString& message)>;

    AppLinksController(OpenDataset openDataset, ShowNoDatasetDialog showNoDatasetDialog, QObject* parent = nullptr);
    ~AppLinksController() override;

    // Subscribes to the stream (once; a later call moves the subscription to the new source). A pending
    // `launchLink` is taken and handled after the subscription, from the event loop (so its dialog shows over
    // a page that is in place).
    void initUniLinks(core::DeepLinkSource* source, LaunchLink* launchLink = nullptr);
    // Ends the subscription; links arriving later are not handled.
    void cancel();
    bool isSubscribed() const { return subscription_; }

    void onUrireceived(const QString& link);
    // A link that reached the application but could not be handed over whole: it cannot be interpreted.
    void onLinkRefused(const QString& excerpt);

    static QString notInterpretableMessage(const QString& link);
    static QString noDatasetMessage(const QString& uuid);

private:
    OpenDataset openDataset_;
    ShowNoDatasetDialog showNoDatasetDialog_;
    QMetaObject::Connection subscription_;
    QMetaObject::Connection refusals_;
};

}  // namespace sondrix::ui
