#pragma once
// The process-wide services whose state comes from the HOME folder (the folders, the two logs, the settings,
// the stores, the stored sign-in, the local database) each register here how to forget that state, so that
// one call drops all of them, dependents before what they depend on, without the caller knowing which
// services the program links. Tests use it when they point HOME elsewhere and to act out a restart.
// THREADING: registration runs during static initialisation; forgetAll runs on the main thread while no
// other thread uses the services.
namespace sondrix::core::home_bound {

// The order of forgetting: each service goes before the services it uses.
enum class Rank {
    localDatabase,
    serverClient,
    storedSignIn,
    valueHolders,
    settings,
    storage,
    appLog,
    recordLog,
    folders
};

// Returns true, so that a service can register from the initialiser of a namespace-scope constant.
bool registerReset(Rank rank, void (*reset)());

// Forgets every registered service's state, in the order of their ranks; the next use makes each afresh
// from the current HOME.
void forgetAll();

}  // namespace sondrix::core::home_bound
