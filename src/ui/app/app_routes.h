#pragma once
// The route table of the application and the pieces of the home route:
//   "/login"            ConnectionAwareWidget > VersionCheckerWidget > LoginPage
//   "/server_selection" ConnectionAwareWidget > ServerSelectionWidget
//   "/homepage"         ConnectionAwareWidget > VersionCheckerWidget > OpenedDatasetsProvider
//                       > AppLinksWidget > HomePageWidget
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "datasets/opened_datasets_notifier.h"
#include "ui/app/navigator.h"
#include "ui/signin/connection_aware_widget.h"
#include "ui/widgets/app_services.h"

namespace sondrix::core {
class DeepLinkSource;
}

namespace sondrix::ui {

class LaunchLink;

// Looks a dataset up by its uuid (locally and on the server); absent when neither side has it.
using DatasetFinder = std::function<QCoro::Task<std::optional<datasets::OpenedDataset>>(QString uuid)>;

// The merged view of the dataset from the two sides of `repository` (null: the process default), as a tab;
// absent when neither side has it. A local database failure is logged and counts as not found.
QCoro::Task<std::optional<datasets::OpenedDataset>> findDatasetByUuid(
    std::shared_ptr<browser::DatasetRepository> repository, QString uuid);

struct RouteServices {
    // What the pages of every route are handed; the home route adds its open tabs.
    AppServices app;
    core::DeepLinkSource* links = nullptr;
    // The link of the program's start, handled by the first home page of the process.
    LaunchLink* launchLink = nullptr;
    // Empty: the global connectivity watch.
    ConnectionAwareWidget::StatusSource connectionStatus;
    // Empty: findDatasetByUuid over the services' repository.
    DatasetFinder findDataset;
};

Navigator::RouteTable appRoutes(RouteServices services);

// The home route's owner of its notifier of opened datasets: the notifier lives exactly as long as the
// route's page.
class OpenedDatasetsProvider : public QWidget {
    Q_OBJECT
public:
    explicit OpenedDatasetsProvider(QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    datasets::OpenedDatasetsNotifier* openedDatasets() const { return notifier_; }

private:
    datasets::OpenedDatasetsNotifier* notifier_;
    QPointer<QWidget> child_;
};

// What a link to a dataset does on the home route: selects its open tab, or looks it up and opens it in a
// new tab, or shows the "No dataset Found" dialog over `provider`.
QCoro::Task<> openDatasetFromLink(QPointer<OpenedDatasetsProvider> provider, QString uuid, DatasetFinder find);

}  // namespace sondrix::ui
