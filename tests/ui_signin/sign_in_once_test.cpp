// A sign-in runs once: pressed again while the server is slow, neither the password form nor a
// single-sign-on button starts a second one, and both become usable again when it ends.
#include <chrono>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "core/uncaught_errors.h"
#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/signin/login_page.h"
#include "ui/signin/sso_login_widget.h"

namespace sondrix::ui::testing {
namespace {

using namespace std::chrono_literals;

class SignInOnceTest : public SignInTest {};

bool formEnabled(const LoginPage& page)
{
    return page.usernameField()->isEnabled() && page.passwordField()->isEnabled() &&
           page.rememberMeBox()->isEnabled() && page.signInButton()->isEnabled();
}

bool formDisabled(const LoginPage& page)
{
    return !page.usernameField()->isEnabled() && !page.passwordField()->isEnabled() &&
           !page.rememberMeBox()->isEnabled() && !page.signInButton()->isEnabled();
}

TEST_F(SignInOnceTest, TheFormIsBusyWhileASlowSignInRunsAndSendsOneRequest)
{
    const struct {
        const char* name;
        QString password;
        bool leadsHome;
    } cases[] = {
        {"accepted", kPassword, true},
        {"refused", QStringLiteral("wrong"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigator.routes.clear();
        server().requestLog().clear();
        useServer(kLocal);
        LoginPage page(sondrix::testing::processWideServices());
        page.show();
        page.usernameField()->setText(seed::kAlice);
        page.passwordField()->setText(c.password);
        server().faults().delayNext("POST", QStringLiteral("/api/v3/token"), 1500ms);

        page.signInButton()->click();
        EXPECT_TRUE(page.isSigningIn());
        EXPECT_TRUE(formDisabled(page));
        EXPECT_FALSE(page.busyIndicator()->isHidden());
        // Pressed twice more and submitted from the keyboard: nothing more is sent.
        page.signInButton()->click();
        page.signInButton()->click();
        QTest::keyClick(page.passwordField(), Qt::Key_Return);
        core::detach(page.onFormSubmit());

        ASSERT_TRUE(waitUntil([&] { return !page.isSigningIn(); }, 30s));
        EXPECT_EQ(server().requestLog().matching("/api/v3/token", "POST").size(), 1);
        EXPECT_TRUE(formEnabled(page));
        EXPECT_TRUE(page.busyIndicator()->isHidden());
        if (c.leadsHome) {
            EXPECT_EQ(navigator.routes, QStringList{"/homepage"});
        } else {
            EXPECT_TRUE(navigator.routes.isEmpty());
            EXPECT_TRUE(waitUntil([&] { return !page.findChildren<QMessageBox*>().isEmpty(); }));
            EXPECT_EQ(page.findChildren<QMessageBox*>(QStringLiteral("authenticationErrorDialog")).size(), 1);
            EXPECT_EQ(page.passwordField()->text(), c.password);
        }
        // The next sign-in starts from a signed-out client.
        client::ApiClient::resetForTests();
    }
}

TEST_F(SignInOnceTest, ASingleSignOnButtonRunsOneSignInAndCanGiveUpWaiting)
{
    useServer(kSsoOnly);
    LoginPage page(sondrix::testing::processWideServices());
    page.show();
    ASSERT_EQ(page.ssoButtons().size(), 1);
    SsoLoginWidget* sso = page.ssoButtons().first();
    ASSERT_TRUE(waitUntil([&] { return sso->phase() == SsoLoginWidget::Phase::ready; }));

    // Nobody approves in the browser: the sign-in waits, and further presses add nothing.
    sso->button()->click();
    ASSERT_TRUE(waitUntil([&] { return !browser.opened.isEmpty(); }));
    sso->button()->click();
    core::detach(sso->authenticate());
    EXPECT_TRUE(sso->isSigningIn());
    EXPECT_FALSE(sso->button()->isEnabled());
    EXPECT_FALSE(sso->busyIndicator()->isHidden());
    sondrix::testing::processEventsFor(200ms);  // no second browser may open
    EXPECT_EQ(browser.opened.size(), 1);

    // The user closed the browser: "Cancel" makes the button usable again without signing in.
    sso->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sso->isSigningIn(); }));
    EXPECT_TRUE(sso->button()->isEnabled());
    EXPECT_TRUE(sso->busyIndicator()->isHidden());
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_FALSE(api().tokens().hasAccessToken());

    // With a slow code exchange the button stays busy until the sign-in is through.
    server().oidc().setAutoApprove(seed::kAlice);
    server().faults().delayNext("POST", QStringLiteral("/oidc/devid/token"), 1000ms);
    sso->button()->click();
    sso->button()->click();
    EXPECT_FALSE(sso->button()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }, 30s));
    EXPECT_EQ(navigator.routes, QStringList{"/homepage"});
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(server().requestLog().matching("/oidc/devid/token", "POST").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return sso->button()->isEnabled(); }));
}

}  // namespace
}  // namespace sondrix::ui::testing
