/*
 * Builds the page trees of the application's routes and opens the datasets that links point to.
 * appRoutes completes the services and gives each route factory its own copy, so a page is built
 * when the navigator asks for it. On the home route a link runs openDatasetFromLink, which tries
 * the open tabs first and the finder second, and puts the result into the same notifier that
 * HomePageWidget was given. The look-up suspends, so the provider is held weakly and checked again
 * afterwards.
 */
#include "ui/app/app_routes.h"

#include <QVBoxLayout>

#include "browser/local_remote_queries.h"
#include "core/uncaught_errors.h"
#include "ui/home/home_page_widget.h"
#include "ui/links/app_links_controller.h"
#include "ui/links/app_links_widget.h"
#include "ui/links/no_dataset_dialog.h"
#include "ui/signin/login_page.h"
#include "ui/signin/server_selection_widget.h"
#include "ui/support/version_check.h"

namespace sondrix::ui {

QCoro::Task<std::optional<datasets::OpenedDataset>> findDatasetByUuid(
    std::shared_ptr<browser::DatasetRepository> repository, QString uuid)
{
    browser::DatasetDBPtr found;
    try {
        auto lookup = browser::getDatasetDBFromUuid(std::move(repository), std::move(uuid));
        found = co_await std::move(lookup);
    } catch (...) {
        // found is still null here, so a failed look-up ends like a missing dataset and the caller
        // handles both alike.
        core::reportCurrentException(core::UncaughtSource::Runtime);
    }
    if (!found) {
        co_return std::nullopt;
    }
    co_return datasets::OpenedDataset(std::move(found));
}

OpenedDatasetsProvider::OpenedDatasetsProvider(QWidget* parent)
    : QWidget(parent), notifier_(new datasets::OpenedDatasetsNotifier(this))
{
    setObjectName(QStringLiteral("OpenedDatasetsProvider"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void OpenedDatasetsProvider::setChild(QWidget* child)
{
    // child_ is a QPointer, so a child destroyed elsewhere reads as null and is skipped. The old
    // child leaves the layout at once, but its deletion waits for the event loop.
    if (child_) {
        layout()->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child_) {
        layout()->addWidget(child_);
    }
}

QCoro::Task<> openDatasetFromLink(QPointer<OpenedDatasetsProvider> provider, QString uuid, DatasetFinder find)
{
    if (!provider) {
        co_return;
    }
    // An open tab is focused as it is: no look-up.
    if (auto opened = provider->openedDatasets()->getDatasetIfOpened(uuid)) {
        provider->openedDatasets()->addNewDataset(opened);
        co_return;
    }
    const std::optional<datasets::OpenedDataset> found = co_await find(uuid);
    if (!provider) {  // the route went away meanwhile
        co_return;
    }
    if (!found) {
        showNoDatasetDialog(provider, AppLinksController::noDatasetMessage(uuid));
        co_return;
    }
    provider->openedDatasets()->addNewDataset(std::make_shared<datasets::OpenedDataset>(*found));
}

namespace {

QWidget* homeRoute(const RouteServices& services)
{
    auto* provider = new OpenedDatasetsProvider;
    // A link's look-up can finish after the page is gone, so the callback below holds a weak
    // pointer and its own copy of the finder.
    QPointer<OpenedDatasetsProvider> guard(provider);
    const DatasetFinder find = services.findDataset;
    auto* home = new HomePageWidget(services.app.withOpenedDatasets(provider->openedDatasets()));
    provider->setChild(new AppLinksWidget(
        home, services.links,
        [guard, find](const QString& uuid) { core::detach(openDatasetFromLink(guard, uuid, find)); }, nullptr,
        services.launchLink));
    return new ConnectionAwareWidget(new VersionCheckerWidget(provider), services.connectionStatus);
}

}  // namespace

Navigator::RouteTable appRoutes(RouteServices services)
{
    // Has to come before the routes are filled: the lambdas copy services, and an empty finder
    // would throw std::bad_function_call at the first link that needs a look-up.
    if (!services.findDataset) {
        services.findDataset = [repository = services.app.repository](QString uuid) {
            return findDatasetByUuid(repository, std::move(uuid));
        };
    }
    Navigator::RouteTable routes;
    routes[QStringLiteral("/login")] = [services] {
        return new ConnectionAwareWidget(new VersionCheckerWidget(new LoginPage(services.app)),
                                         services.connectionStatus);
    };
    routes[QStringLiteral("/server_selection")] = [services] {
        return new ConnectionAwareWidget(new ServerSelectionWidget(services.app), services.connectionStatus);
    };
    routes[QStringLiteral("/homepage")] = [services] { return homeRoute(services); };
    return routes;
}

}  // namespace sondrix::ui
