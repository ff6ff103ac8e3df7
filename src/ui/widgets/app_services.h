#pragma once
// The services the screens reach data and state through, built once by the application object and handed
// down the view tree. A screen keeps a copy (a few pointers) and never looks a process-wide instance up
// itself, so tests can build a screen over services of their own. A coroutine takes the struct by value:
// a reference parameter would outlive its caller's copy.
// THREADING: main thread only; the services themselves live on the main thread.
#include <functional>
#include <memory>

namespace sondrix::client {
class ApiClient;
}

namespace sondrix::browser {
class LocalDbManager;
class PreferencesStore;
class QuerySelectionNotifier;
class DatasetRepository;
}  // namespace sondrix::browser

namespace sondrix::datasets {
class OpenedDatasetsNotifier;
}

namespace sondrix::ui {

struct AppServices {
    // The server side: the API client of the signed-in session.
    client::ApiClient* api = nullptr;
    // The local mirror, asked for at each use: a run that never reads it makes no database.
    std::function<browser::LocalDbManager&()> localDb;
    // The refresh, sync and download steps over server and mirror (the list's pages among them); where it is
    // absent, the process default is used.
    std::shared_ptr<browser::DatasetRepository> repository;
    // The dataset browser's current search.
    browser::QuerySelectionNotifier* querySelection = nullptr;
    // The signed-in user's stored browser preferences.
    browser::PreferencesStore* preferences = nullptr;
    // The open dataset tabs of the home route; set by the route that owns them, null elsewhere.
    datasets::OpenedDatasetsNotifier* openedDatasets = nullptr;

    client::ApiClient& server() const { return *api; }
    browser::LocalDbManager& mirror() const { return localDb(); }

    // The same services with other open tabs.
    AppServices withOpenedDatasets(datasets::OpenedDatasetsNotifier* opened) const
    {
        AppServices copy = *this;
        copy.openedDatasets = opened;
        return copy;
    }
};

}  // namespace sondrix::ui
