// The remembered sign-in on a real credential store: qtkeychain against a Secret Service (gnome-keyring)
// that run_with_keyring.sh starts on a private session bus with its own HOME. A sign-in with "Remember me"
// stores the tokens, a new process reads them back, a sign-out deletes them, and without a session bus
// the sign-in still works for the session.
//
// The tests that touch the keyring run only inside that wrapper (it sets SONDRIX_PRIVATE_KEYRING_HOME to
// its own HOME), so they can never reach the user's keyring. The child processes are this binary again.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "client/api_client.h"
#include "client/secret_store.h"
#include "client/token_store.h"
#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::client::testing {
namespace {

namespace seed = devserver::seed;
using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

const QStringList kKeys = {QStringLiteral("accessToken"), QStringLiteral("refreshToken"), QStringLiteral("expiresAt"),
                           QStringLiteral("tokenType"), QStringLiteral("idToken")};

// True inside run_with_keyring.sh: the bus and the keyring are the wrapper's own.
bool onPrivateKeyring()
{
    const QByteArray privateHome = qgetenv("SONDRIX_PRIVATE_KEYRING_HOME");
    return !privateHome.isEmpty() && !qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty();
}

// What a child process found, as "key=value" lines between "RESULT" and "END".
struct ChildResult {
    int exitCode = -1;
    QMap<QString, QString> values;
    QByteArray output;
};

// Runs this binary again as a fresh process doing `action`, with `env` on top of the current environment.
ChildResult runChild(const QString& action, const QMap<QString, QString>& env = {}, const QStringList& unset = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SONDRIX_KEYRING_CHILD"), action);
    for (auto it = env.begin(); it != env.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    for (const QString& name : unset) {
        environment.remove(name);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KeyringChild.*")});
    ChildResult result;
    // The parent's event loop keeps running: the child may talk to the parent's stand-in server.
    const bool ended = child.waitForStarted(10000) &&
                       waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    EXPECT_TRUE(ended) << "child " << action.toStdString() << " did not end";
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.output = child.readAll();
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    bool inResult = false;
    for (const QByteArray& line : result.output.split('\n')) {
        if (line == "RESULT") {
            inResult = true;
        } else if (line == "END") {
            inResult = false;
        } else if (inResult && line.contains('=')) {
            const qsizetype eq = line.indexOf('=');
            result.values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    return result;
}

void printResult(const QMap<QString, QString>& values)
{
    QByteArray out = "RESULT\n";
    for (auto it = values.begin(); it != values.end(); ++it) {
        out += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
    }
    out += "END\n";
    fputs(out.constData(), stdout);
    fflush(stdout);
}

QMap<QString, QString> fieldsOf(const StoredTokens& tokens)
{
    QMap<QString, QString> values;
    values.insert(QStringLiteral("accessToken"), tokens.accessToken.value_or(QStringLiteral("<none>")));
    values.insert(QStringLiteral("refreshToken"), tokens.refreshToken.value_or(QStringLiteral("<none>")));
    values.insert(QStringLiteral("expiresAt"),
                  tokens.expiresAt ? QString::number(tokens.expiresAt->toMSecsSinceEpoch()) : QStringLiteral("<none>"));
    values.insert(QStringLiteral("tokenType"),
                  tokens.tokenType ? tokenTypeText(*tokens.tokenType) : QStringLiteral("<none>"));
    values.insert(QStringLiteral("idToken"), tokens.idToken.value_or(QStringLiteral("<none>")));
    return values;
}

// An API client of its own pointed at `baseUrl` (the current server while it lives), over the system keychain.
struct OwnClient {
    explicit OwnClient(const QString& baseUrl) : http(ApiClient::authOptions(baseUrl)), api(http, hooks)
    {
        ServerConfig config;
        config.name = QStringLiteral("Local");
        config.corvane_url = baseUrl;
        currentServer() = config;
    }
    ~OwnClient() { currentServer().reset(); }
    OwnClient(const OwnClient&) = delete;
    OwnClient& operator=(const OwnClient&) = delete;

    rest::http::HttpClient http;
    ApiClientHooks hooks;
    ApiClient api;
};

// The child side: one fresh process that uses the keychain the way a new start of the application does.
TEST(KeyringChild, Run)
{
    const QString action = qEnvironmentVariable("SONDRIX_KEYRING_CHILD");
    if (action.isEmpty()) {
        GTEST_SKIP() << "only run as a child of the keyring tests";
    }
    sondrix::testing::TempHome home;
    runTask(StoredTokens::init());
    if (action == QLatin1String("read")) {
        StoredTokens tokens;
        runTask(tokens.loadFromStorage());
        QMap<QString, QString> values = fieldsOf(tokens);
        values.insert(QStringLiteral("available"), StoredTokens::persistenceAvailable() ? "yes" : "no");
        printResult(values);
    } else if (action == QLatin1String("signin")) {
        OwnClient own(qEnvironmentVariable("SONDRIX_KEYRING_SERVER"));
        auto& api = own.api;
        runTask(api.tokens().loadFromStorage());
        const bool foundStored = api.tokens().hasAccessToken();
        runTask(api.login(seed::kAlice, QStringLiteral("sondrix-dev")), std::chrono::seconds(30));
        // The remembered write runs after the sign-in; give it its chance to fail (the parent reads "available").
        const bool storeFailed =
            waitUntil([] { return !StoredTokens::persistenceAvailable(); }, std::chrono::seconds(5));
        QMap<QString, QString> values;
        values.insert(QStringLiteral("foundStored"), foundStored ? "yes" : "no");
        values.insert(QStringLiteral("signedIn"),
                      api.signedInUser() ? (*api.signedInUser())->sub : QStringLiteral("no"));
        values.insert(QStringLiteral("available"), storeFailed ? "no" : "yes");
        printResult(values);
    } else {
        FAIL() << "unknown child action " << action.toStdString();
    }
}

class KeyringTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<devserver::DevServer>();
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
    }
    void TearDown() override
    {
        processEventsFor(std::chrono::milliseconds(100));  // detached token writes end first
    }

    // What the keyring itself holds under each key (read through a store of its own).
    QMap<QString, QString> keyring()
    {
        KeychainSecretStore store;
        QMap<QString, QString> values;
        for (const QString& key : kKeys) {
            values.insert(key, runTask(store.read(key)).value_or(QStringLiteral("<none>")));
        }
        return values;
    }

    std::unique_ptr<devserver::DevServer> server_;
};

TEST_F(KeyringTest, ARememberedSignInIsStoredReadBackByANewProcessAndDeletedAtSignOut)
{
    if (!onPrivateKeyring()) {
        if (qgetenv("SONDRIX_REQUIRE_KEYRING") == "1") {
            FAIL() << "no private Secret Service, but the run requires one";
        }
        GTEST_SKIP() << "needs the private Secret Service of run_with_keyring.sh";
    }
    runTask(StoredTokens::init());
    OwnClient own(server_->baseUrl());
    auto& api = own.api;
    rememberMe() = true;
    runTask(api.login(seed::kAlice, QStringLiteral("sondrix-dev")), std::chrono::seconds(30));
    const QMap<QString, QString> signedIn = fieldsOf(api.tokens());
    ASSERT_NE(signedIn.value(QStringLiteral("accessToken")), QStringLiteral("<none>"));
    EXPECT_EQ(signedIn.value(QStringLiteral("tokenType")), QStringLiteral("TokenType.corvaneToken"));

    // The write was started, not awaited: the keyring holds the set once it is through.
    ASSERT_TRUE(waitUntil([&] { return keyring() == signedIn; }, std::chrono::seconds(20)))
        << "keyring: " << ::testing::PrintToString(keyring().values());
    EXPECT_TRUE(StoredTokens::persistenceAvailable());

    // A new start finds the same sign-in.
    const ChildResult reread = runChild(QStringLiteral("read"));
    ASSERT_EQ(reread.exitCode, 0) << reread.output.toStdString();
    QMap<QString, QString> expected = signedIn;
    expected.insert(QStringLiteral("available"), QStringLiteral("yes"));
    EXPECT_EQ(reread.values, expected) << reread.output.toStdString();

    // Signing out removes every key, and the next start finds nothing.
    runTask(api.logOut(false, false), std::chrono::seconds(30));
    QMap<QString, QString> empty;
    for (const QString& key : kKeys) {
        empty.insert(key, QStringLiteral("<none>"));
    }
    EXPECT_EQ(keyring(), empty);
    const ChildResult afterSignOut = runChild(QStringLiteral("read"));
    ASSERT_EQ(afterSignOut.exitCode, 0) << afterSignOut.output.toStdString();
    EXPECT_EQ(afterSignOut.values.value(QStringLiteral("accessToken")), QStringLiteral("<none>"));
    EXPECT_EQ(afterSignOut.values.value(QStringLiteral("tokenType")), QStringLiteral("<none>"));

    // Without "Remember me" a sign-in leaves the keyring alone.
    rememberMe() = false;
    runTask(api.login(seed::kAlice, QStringLiteral("sondrix-dev")), std::chrono::seconds(30));
    processEventsFor(std::chrono::milliseconds(300));  // no write to the keyring may follow
    EXPECT_EQ(keyring(), empty);
}

TEST_F(KeyringTest, WithoutASessionBusTheSignInLastsForTheSessionOnly)
{
    // A process without any bus address (and no display to start one from): qtkeychain has no service.
    const ChildResult result = runChild(
        QStringLiteral("signin"), {{QStringLiteral("SONDRIX_KEYRING_SERVER"), server_->baseUrl()}},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(result.values.value(QStringLiteral("foundStored")), QStringLiteral("no"));
    EXPECT_EQ(result.values.value(QStringLiteral("signedIn")), seed::kAlice);
    EXPECT_EQ(result.values.value(QStringLiteral("available")), QStringLiteral("no"));
    EXPECT_TRUE(result.output.contains("The credential store is not available")) << result.output.toStdString();
}

}  // namespace
}  // namespace sondrix::client::testing
