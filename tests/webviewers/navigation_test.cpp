// Where the page's navigations go: front-end dataset pages become deep links, outside links open outside,
// the page itself loads, everything else is refused.
#include <gtest/gtest.h>

#include "webviewers/web_viewer_widget.h"

namespace sondrix::webviewers {
namespace {

// Each row holds an address, the action expected for it and the deep link expected with it, which
// is empty unless the action is deepLink.
TEST(Navigation, EachKindOfAddressGoesWhereItShould)
{
    // The front end is given as https, yet the http row with an upper-case host must still match
    // it. Its ftp address with the same host and path is refused.
    const QUrl frontEnd(QStringLiteral("https://tamsel.example"));
    const QUrl own(QStringLiteral("sondrix-page:/page/1234"));
    using A = NavigationAction;
    // The second row pins that query and fragment are dropped: ?tab=files#top leaves just
    // sondrix:/dataset/abc123. A fragment on the page's own address is still allowed, while
    // another page of the same scheme is blocked.
    const std::tuple<const char*, A, const char*> cases[] = {
        {"https://tamsel.example/dataset/abc123", A::deepLink, "sondrix:/dataset/abc123"},
        {"https://tamsel.example/dataset/abc123?tab=files#top", A::deepLink, "sondrix:/dataset/abc123"},
        {"http://TAMSEL.example/dataset/abc/files", A::deepLink, "sondrix:/dataset/abc/files"},
        {"https://tamsel.example/scopes/abc", A::openExternal, ""},
        {"https://tamsel.example", A::openExternal, ""},
        {"https://tamsel.example/", A::openExternal, ""},
        {"https://elsewhere.example/dataset/abc", A::openExternal, ""},
        {"mailto:someone@tamsel.example", A::openExternal, ""},
        {"sondrix-page:/page/1234", A::allow, ""},
        {"sondrix-page:/page/1234#section", A::allow, ""},
        {"data:text/html,<p>hi</p>", A::allow, ""},
        {"about:blank", A::allow, ""},
        {"sondrix-page:/page/other", A::block, ""},
        {"file:///etc/passwd", A::block, ""},
        {"ftp://tamsel.example/dataset/abc", A::block, ""},
        {"sondrix:/dataset/abc", A::block, ""},
        {"javascript:alert(1)", A::block, ""},
    };
    for (const auto& [address, action, link] : cases) {
        const NavigationDecision d = decideNavigation(QUrl(QString::fromUtf8(address)), frontEnd, own);
        // The address is printed on failure because all rows share these two checks.
        EXPECT_EQ(d.action, action) << address;
        EXPECT_EQ(d.deepLink, QString::fromUtf8(link)) << address;
    }
}

}  // namespace
}  // namespace sondrix::webviewers
