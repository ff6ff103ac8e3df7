#pragma once
// The screens' services over the process-wide API client, local database, query selection and preference
// store (each made on first use, the database under the test's HOME when first asked for), for screens built
// in a test.
#include "browser/local_db_manager.h"
#include "browser/preference_store.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "datasets/opened_datasets_notifier.h"
#include "ui/widgets/app_services.h"

namespace sondrix::testing {

inline ui::AppServices processWideServices(datasets::OpenedDatasetsNotifier* opened = nullptr)
{
    ui::AppServices services;
    services.api = &client::ApiClient::instance();
    services.localDb = []() -> browser::LocalDbManager& { return browser::LocalDbManager::instance(); };
    services.querySelection = &browser::QuerySelectionNotifier::instance();
    services.preferences = &browser::preferenceStore();
    services.openedDatasets = opened;
    return services;
}

// Only the open tabs, for screens that reach neither the server nor the local database: nothing is made.
inline ui::AppServices tabsOnly(datasets::OpenedDatasetsNotifier* opened)
{
    ui::AppServices services;
    services.openedDatasets = opened;
    return services;
}

}  // namespace sondrix::testing
