#include <gtest/gtest.h>

#include "client/secret_store.h"
#include "support/run_task.h"

namespace {

// Without a session bus (CI, a bare server) the credential store must count as unavailable, so that
// signing out and loading tokens go on without it, instead of failing with some other error.
TEST(KeychainSecretStoreTest, WithoutASessionBusTheStoreIsUnavailableNotBroken)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    sondrix::client::KeychainSecretStore store(QStringLiteral("sondrix-test-no-bus"));
    try {
        sondrix::testing::runTask(store.remove(QStringLiteral("accessToken")));
    } catch (const sondrix::client::SecretStoreUnavailable&) {
        // the expected outcome without a bus
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error kind: " << e.what();
    }
    if (!bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
    }
}

}  // namespace
