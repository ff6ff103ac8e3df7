#pragma once
// The launch steps without widgets: opens the settings, the token store and the per-user preference store,
// checks the network, resolves the stored server against the published list, resumes a stored sign-in and
// loads the user's preferences; then tells the route to take. The launch screen only shows what it reports.
// THREADING: main thread only; the steps are coroutines on the main thread.
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "ui/widgets/app_services.h"

namespace sondrix::core {
class ConnCheck;
}

namespace sondrix::ui {

class LaunchController : public QObject {
    Q_OBJECT
public:
    // How a run ended.
    enum class Outcome {
        route,         // go to `route`: "/homepage" or "/login"
        changeServer,  // the server (or its provider) must be chosen again
        error,         // a failure, logged; the user may retry
        storageError,  // the preference store cannot be opened; the user may reset it
        abandoned,     // the controller went during the run: nothing is decided
    };
    struct Result {
        Outcome outcome = Outcome::abandoned;
        QString route;
    };

    // Without a connectivity watch the global one (connCheck) is used.
    // Signs in again through the API client of `services`.
    explicit LaunchController(const AppServices& services, core::ConnCheck* connectivity = nullptr,
                              QObject* parent = nullptr);

    // Runs every step; a failure is logged and becomes the outcome, never thrown.
    QCoro::Task<Result> run();
    // Whether the last run confirmed the stored sign-in; empty until known.
    std::optional<bool> signedIn() const { return signedIn_; }

signals:
    // Each step as it starts ("settings", "tokens", "preferences store", "network", "server", "sign-in",
    // "user preferences").
    void stepStarted(const QString& step);

private:
    // The settings, the stored tokens and the preferences store, each announced as its step.
    QCoro::Task<> openStores();
    QCoro::Task<QString> runSteps();

    AppServices services_;
    core::ConnCheck* connectivity_;
    std::optional<bool> signedIn_;
};

}  // namespace sondrix::ui
