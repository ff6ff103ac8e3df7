/*
 * Lays out the dataset list and makes sure a scope is selected for it. The constructor starts
 * ensureScope without waiting, so the list exists first and follows the selection once a scope
 * arrives.
 */
#include "ui/browser/list/list_browser_page.h"

#include <QVBoxLayout>

#include "browser/error_text.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "ui/browser/list/measurement_list.h"

namespace sondrix::ui::browserlist {

ListBrowserPage::ListBrowserPage(datasets::OpenedDatasetsNotifier* opened, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BrowserApp"));
    MeasurementListOptions options;
    options.opened = opened;
    list_ = new MeasurementList(options, this);
    list_->setMaximumWidth(420);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addStretch(1);
    core::detach(ensureScope());
}

QCoro::Task<> ListBrowserPage::ensureScope()
{
    auto& selection = browser::QuerySelectionNotifier::instance();
    // A uid without its scope record is not enough: the scopes are then loaded to find the record.
    if (selection.selectedScopeUuid() && browser::selectedScope()) {
        co_return;
    }
    // The page may be destroyed during the request, so it is checked through this pointer after
    // the wait.
    QPointer<ListBrowserPage> self(this);
    std::vector<rest::ScopeReadV3> scopes;
    try {
        scopes = co_await client::ApiClient::instance().getScopesV3();
    } catch (...) {
        core::logger().error(QStringLiteral("Failed to load the scopes: "), browser::currentErrorText());
        co_return;
    }
    // A choice made meanwhile (stored preferences, another control) stays.
    if (!self || scopes.empty() || (selection.selectedScopeUuid() && browser::selectedScope())) {
        co_return;
    }
    // Read again after the wait. With scopes a, b and c, a wanted b selects b, while no wanted uid
    // or an unknown one selects a.
    const auto wanted = selection.selectedScopeUuid();
    const auto it = std::find_if(scopes.begin(), scopes.end(),
                                 [&](const rest::ScopeReadV3& s) { return wanted && s->uid == *wanted; });
    const rest::ScopeReadV3 chosen = it != scopes.end() ? *it : scopes.front();
    selection.updateScope(chosen->uid, chosen);
}

}  // namespace sondrix::ui::browserlist
