// The login page: what a server's configuration shows, validation, password sign-in and its failures,
// single sign-on end to end, and the failure dialog's titles.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "client/app_exception.h"
#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/signin/auth_dialogs.h"
#include "ui/signin/login_page.h"
#include "ui/signin/sso_login_widget.h"

namespace sondrix::ui::testing {
namespace {

// The cases travel as pointers to std::exception, so authenticationErrorContent has to tell the
// kinds apart at run time. Only five kinds pass their own message on. For the last two, "file" and
// "internal detail" must not reach the user, who gets the generic sentence under the plain title
// "Error".
TEST(AuthDialogs, TitleAndTextFollowTheKindOfFailure)
{
    const QString generic =
        QStringLiteral("An unexpected error occurred. Please try again or contact your administrator.");
    const struct {
        std::shared_ptr<std::exception> error;
        QString title;
        QString text;
    } cases[] = {
        {std::make_shared<client::RequestException>("bad"), "Invalid Request", "bad"},
        {std::make_shared<client::ServerException>("down"), "Server Error", "down"},
        {std::make_shared<client::NetworkException>("gone"), "Network Error", "gone"},
        {std::make_shared<client::ForbiddenException>("no"), "Access Denied", "no"},
        {std::make_shared<client::AuthenticationException>("who"), "Authentication Error", "who"},
        {std::make_shared<client::RemoteFileStatusException>("file"), "Error", generic},
        {std::make_shared<std::runtime_error>("internal detail"), "Error", generic},
    };
    for (const auto& c : cases) {
        const auto [title, text] = AuthDialogs::authenticationErrorContent(*c.error);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
    }
}

// Looks the box up by object name among all descendants of the page, so a dialog parented
// elsewhere is not found. On a timeout it records a failure and returns null, and callers have to
// ASSERT the result before they use it.
QMessageBox* openDialog(QWidget* page)
{
    QMessageBox* box = nullptr;
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and do not compile
    // in a function that returns a pointer.
    EXPECT_TRUE(waitUntil([&] {
        box = page->findChild<QMessageBox*>(QStringLiteral("authenticationErrorDialog"));
        return box != nullptr;
    })) << "no authentication error dialog opened";
    return box;
}

class LoginPageTest : public SignInTest {};

// Every case builds a new page after its configuration is in place and checks it at once. The
// checks do not wait for discovery, so it does not matter whether the provider's address answers.
TEST_F(LoginPageTest, TheServersConfigurationDecidesBetweenProvidersAndTheForm)
{
    client::OpenIdConfig provider;
    provider.name = QStringLiteral("Lab ID");
    provider.config_url = QStringLiteral("http://127.0.0.1:9/none");
    const struct {
        const char* what;
        // A missing list and an empty list are different inputs. With nullopt the form appears
        // even though passwordFlow is false; with an empty vector the single sign-on caption
        // appears with no buttons below it, and there is no form.
        std::optional<std::vector<client::OpenIdConfig>> providers;
        bool passwordFlow;
        QStringList captions;
        int buttons;
        bool form;
    } cases[] = {
        {"no provider list", std::nullopt, false, {}, 0, true},
        {"providers and password",
         std::vector{provider, provider},
         true,
         {"  SSO login  ", "  Credential login  "},
         2,
         true},
        {"providers only", std::vector{provider}, false, {"  SSO login  "}, 1, false},
        {"empty list, no password", std::vector<client::OpenIdConfig>{}, false, {"  SSO login  "}, 0, false},
    };
    for (const auto& c : cases) {
        client::ServerConfig config;
        config.name = QStringLiteral("Lab");
        config.openid_providers = c.providers;
        config.allow_password_flow = c.passwordFlow;
        // Has to precede the construction of the page, whose captions, buttons and form are
        // checked right after the constructor returns.
        client::currentServer() = config;
        LoginPage page(sondrix::testing::processWideServices());
        EXPECT_EQ(page.captions(), c.captions) << c.what;
        EXPECT_EQ(page.ssoButtons().size(), c.buttons) << c.what;
        EXPECT_EQ(page.usernameField() != nullptr, c.form) << c.what;
    }
}

TEST_F(LoginPageTest, TheServerNameIsShownAsTextNotMarkup)
{
    runTask(core::SettingsManager::setServerName(QStringLiteral("<img src=x>Lab")));
    LoginPage page(sondrix::testing::processWideServices());
    // A label can render rich text, so the name has to be escaped before it is placed in the line:
    // "<img src=x>Lab" becomes "&lt;img src=x&gt;Lab" and shows up as typed.
    EXPECT_TRUE(page.serverLine()->text().contains(QLatin1String("&lt;img src=x&gt;Lab")));
}

TEST_F(LoginPageTest, EmptyFieldsAreReportedAndNothingIsSent)
{
    useServer(kLocal);
    LoginPage page(sondrix::testing::processWideServices());
    page.show();
    // The count is compared with itself later instead of with zero, so token requests logged
    // before this point do not matter.
    const int before = server().requestLog().matching("/api/v3/token", "POST").size();
    QTest::keyClicks(page.usernameField(), QStringLiteral("alice"));
    QTest::keyClick(page.usernameField(), Qt::Key_Return);  // submits the whole form
    EXPECT_EQ(page.usernameError(), QString());
    EXPECT_EQ(page.passwordError(), QStringLiteral("Required field"));
    // Three blanks pass the check on the user name, which is therefore not trimmed first. The
    // cleared password is what still keeps this second submit from sending a request.
    page.usernameField()->setText(QStringLiteral("   "));  // blanks are not empty
    page.passwordField()->clear();
    // Runs the submit to its end, so a request it sent would already be in the log when the count
    // is taken.
    runTask(page.onFormSubmit());
    EXPECT_EQ(page.usernameError(), QString());
    EXPECT_EQ(server().requestLog().matching("/api/v3/token", "POST").size(), before);
    EXPECT_TRUE(navigator.routes.isEmpty());
}

// The two attempts take different routes into the same sign-in: the button click returns at once
// and its outcome has to be awaited, while onFormSubmit is run to its end, so the checks after it
// need no waiting.
TEST_F(LoginPageTest, AWrongPasswordIsReportedAndTheRightOneLeadsHome)
{
    useServer(kLocal);
    LoginPage page(sondrix::testing::processWideServices());
    page.show();
    page.usernameField()->setText(seed::kAlice);
    page.passwordField()->setText(QStringLiteral("wrong"));
    page.signInButton()->click();
    QMessageBox* box = openDialog(&page);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Authentication Error"));
    EXPECT_EQ(box->text(), QStringLiteral("Invalid username or password."));
    // A refused sign-in leaves the typed password in place, so the user can correct it instead of
    // typing it again.
    EXPECT_EQ(page.passwordField()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(navigator.routes.isEmpty());
    box->close();
    // Asks for a page without any message box child, so the wait ends only when the closed dialog
    // has been removed from the page, not merely hidden.
    ASSERT_TRUE(waitUntil([&] { return !page.findChild<QMessageBox*>(); }));

    page.passwordField()->setText(kPassword);
    runTask(page.onFormSubmit());
    EXPECT_EQ(navigator.routes, QStringList{"/homepage"});
    ASSERT_TRUE(api().signedInUser());
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAlice);
}

// Nothing but unticking the box happens on the first page. The second page then has to start
// unticked, and a sign-in made there must reach the home page without leaving an access token in
// the store.
TEST_F(LoginPageTest, RememberMeDecidesWhetherThePasswordSignInIsKept)
{
    useServer(kLocal);
    {
        LoginPage page(sondrix::testing::processWideServices());
        page.rememberMeBox()->setChecked(false);
    }
    LoginPage again(sondrix::testing::processWideServices());  // the flag outlives the page
    EXPECT_FALSE(again.rememberMeBox()->isChecked());
    again.usernameField()->setText(seed::kAlice);
    again.passwordField()->setText(kPassword);
    runTask(again.onFormSubmit());
    ASSERT_EQ(navigator.routes, QStringList{"/homepage"});
    processEventsFor(std::chrono::milliseconds(100));  // no late write of the sign-in may follow
    // Reads the in-memory store through the pointer the fixture kept, so it sees what was really
    // written and not what the API client holds for the running session.
    EXPECT_FALSE(secrets->values.contains(QStringLiteral("accessToken")));
}

// Covers the path from discovery through the browser's redirects and the code exchange to the
// signed-in user. Auto-approval has to be set before the click, since otherwise the provider waits
// for somebody to approve.
TEST_F(LoginPageTest, SingleSignOnEndToEndStoresTheProviderAndLeadsHome)
{
    useServer(kSsoOnly);
    server().oidc().setAutoApprove(seed::kAlice);
    LoginPage page(sondrix::testing::processWideServices());
    page.show();
    ASSERT_EQ(page.ssoButtons().size(), 1);
    SsoLoginWidget* sso = page.ssoButtons().first();
    // Waits for the end of loading and not for ready, so a failed discovery shows up at once as a
    // wrong phase in the next line instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return sso->phase() != SsoLoginWidget::Phase::loading; }));
    ASSERT_EQ(sso->phase(), SsoLoginWidget::Phase::ready);
    EXPECT_EQ(sso->button()->text(), sso->provider().name + QStringLiteral(" Login"));

    sso->button()->click();
    // The first route is the signal that everything before it is done; the settings, the selected
    // provider and the tokens are read only after that.
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(navigator.routes, QStringList{"/homepage"});
    EXPECT_EQ(core::SettingsManager::getOidcProviderName(), sso->provider().name);
    ASSERT_TRUE(client::currentServer()->selectedProvider);
    EXPECT_EQ(api().tokens().tokenType, client::TokenType::oidcToken);
    ASSERT_TRUE(api().signedInUser());
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAlice);
    // The provider saw the whole flow: one authorisation, one code exchange that passed its PKCE check.
    EXPECT_EQ(server().requestLog().matching("/oidc/devid/token", "POST").size(), 1);
}

// The second provider is a copy of the first with another name and a discovery address that does
// not exist, so the address is what makes its discovery fail.
TEST_F(LoginPageTest, AFailedDiscoveryReplacesOnlyItsOwnButton)
{
    client::ServerConfig config = useServer(kSsoOnly);
    client::OpenIdConfig broken = config.openid_providers->front();
    broken.name = QStringLiteral("Broken ID");
    broken.config_url = server().baseUrl() + QStringLiteral("/no-such-discovery");
    config.openid_providers->push_back(broken);
    // useServer returned a copy, so the added provider has no effect until the changed
    // configuration is made current, and that has to happen before the page is built.
    client::currentServer() = config;
    LoginPage page(sondrix::testing::processWideServices());
    ASSERT_EQ(page.ssoButtons().size(), 2);
    // Both lookups run independently and may end in either order, so neither button is checked
    // until both have left the loading phase.
    ASSERT_TRUE(waitUntil([&] {
        return page.ssoButtons()[0]->phase() != SsoLoginWidget::Phase::loading &&
               page.ssoButtons()[1]->phase() != SsoLoginWidget::Phase::loading;
    }));
    EXPECT_EQ(page.ssoButtons()[0]->phase(), SsoLoginWidget::Phase::ready);
    EXPECT_EQ(page.ssoButtons()[1]->errorText(), QStringLiteral("Error retrieving info: Broken ID"));
    EXPECT_TRUE(appLog().contains(QLatin1String("Error getting client: ")));
}

// Here the provider's part succeeds and only the following request for the user fails. The 403
// gives the "Access Denied" title, and the token already obtained has to be dropped again.
TEST_F(LoginPageTest, ASingleSignOnWhoseUserCannotBeReadSignsOutAgainAndStays)
{
    useServer(kSsoOnly);
    server().oidc().setAutoApprove(seed::kAlice);
    LoginPage page(sondrix::testing::processWideServices());
    page.show();
    SsoLoginWidget* sso = page.ssoButtons().first();
    ASSERT_TRUE(waitUntil([&] { return sso->phase() == SsoLoginWidget::Phase::ready; }));
    // The fault is spent on the next matching request, so it is set right before the click that
    // leads to it.
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 403, R"({"detail":"disabled"})");
    sso->button()->click();
    QMessageBox* box = openDialog(&page);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Access Denied"));
    // The sign-out may still be running when the dialog is already open, so the missing token is
    // awaited and not checked once.
    ASSERT_TRUE(waitUntil([&] { return !api().tokens().hasAccessToken(); }));
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_TRUE(appLog().contains(QLatin1String("Failed to get user info: ")));
}

}  // namespace
}  // namespace sondrix::ui::testing
