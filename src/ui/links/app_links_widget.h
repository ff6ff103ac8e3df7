#pragma once
// The view around the home page that listens to opened links while it exists: it shows its child
// unchanged, hands checked dataset uuids to the open callback and shows the "No dataset Found" dialog for
// everything else. Subscribes when created, cancels when destroyed (the route is removed).
// THREADING: main thread only (a widget).
#include <QPointer>
#include <QWidget>

#include "ui/links/app_links_controller.h"

namespace sondrix::core {
class DeepLinkSource;
}

namespace sondrix::ui {

class AppLinksWidget : public QWidget {
    Q_OBJECT
public:
    // `openDataset` opens or selects the dataset's tab; it may complete later (two links run independently).
    // A pending `launchLink` is handled once, after the subscription.
    AppLinksWidget(QWidget* child, core::DeepLinkSource* source, AppLinksController::OpenDataset openDataset,
                   QWidget* parent = nullptr, LaunchLink* launchLink = nullptr);

    QWidget* child() const { return child_; }
    AppLinksController& controller() { return controller_; }

    // For the open callback, too: the uuid that no side knows.
    void showNoDatasetDialog(const QString& message);

private:
    QPointer<QWidget> child_;
    AppLinksController controller_;
};

}  // namespace sondrix::ui
