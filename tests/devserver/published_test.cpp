// The published server list and version list, read as the client's readers require them.
#include <QRegularExpression>

#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// Fetches the two published JSON files without a token and walks through their members, checking
// types, version formats and links. Links are compared with the running server's base URL, which
// shows that the files are filled in for the address in use. The last test checks access: a
// meaningless token does no harm, and the path must match exactly.
class PublishedTest : public ServerTest {};

TEST_F(PublishedTest, ServerListHasTheReadersShape)
{
    const Reply r = get("/server_addresses_1.1.json", {});
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/json"));
    const Json list = r.json();
    ASSERT_TRUE(list["server_addresses"].is_object());
    // Without this an empty object would pass, as the loop below would check nothing.
    ASSERT_FALSE(list["server_addresses"].empty());
    for (const auto& [name, entry] : list["server_addresses"].items()) {
        EXPECT_EQ(entry["corvane_url"], server().baseUrl().toStdString()) << name;
        EXPECT_TRUE(entry["is_development"].is_boolean()) << name;
        EXPECT_TRUE(entry["allow_password_flow"].is_boolean()) << name;
        ASSERT_TRUE(entry["openid_providers"].is_object()) << name;
        // An entry without providers passes with an empty object, but the member itself must be
        // there.
        for (const auto& [providerName, provider] : entry["openid_providers"].items()) {
            for (const char* key : {"config_url", "client_id", "audience"}) {
                EXPECT_TRUE(provider[key].is_string()) << providerName << ' ' << key;
            }
            ASSERT_TRUE(provider["scopes"].is_array()) << providerName;
            for (const Json& scope : provider["scopes"]) {
                EXPECT_TRUE(scope.is_string());
            }
        }
    }
    // The loop accepts either boolean for this member; here the single sign-on entry is held to
    // false.
    EXPECT_FALSE(list["server_addresses"]["Local devserver (single sign-on)"]["allow_password_flow"].get<bool>());
}

TEST_F(PublishedTest, VersionListHasItsFormat)
{
    const Reply r = get("/sondrix_versions.json", {});
    ASSERT_EQ(r.status, 200);
    const Json list = r.json();
    // Three numbers are required, then an optional pre-release and optional build part:
    // 1.2.0-rc.1+5 matches, while 1.2 and v1.2.0 do not.
    static const QRegularExpression semver(QStringLiteral(
        R"(^(\d+)\.(\d+)\.(\d+)(-([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?(\+([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?$)"));
    for (const char* key : {"latest_version", "minimum_supported_version", "releases_url"}) {
        ASSERT_TRUE(list[key].is_string()) << key;
    }
    EXPECT_TRUE(semver.match(QString::fromStdString(list["latest_version"])).hasMatch());
    EXPECT_TRUE(semver.match(QString::fromStdString(list["minimum_supported_version"])).hasMatch());
    ASSERT_TRUE(list["versions"].is_object());
    // The latest version must have its own entry, so a reader can look up its details by that
    // name.
    EXPECT_TRUE(list["versions"].contains(list["latest_version"].get<std::string>()));
    for (const auto& [version, entry] : list["versions"].items()) {
        EXPECT_TRUE(semver.match(QString::fromStdString(version)).hasMatch()) << version;
        for (const char* key : {"release_date", "status", "changelog"}) {
            EXPECT_TRUE(entry[key].is_string()) << version;
        }
        for (const char* key : {"deprecated", "force_update"}) {
            EXPECT_TRUE(entry[key].is_boolean()) << version;
        }
        // Features and downloads may be left out of a version, so they are checked when present.
        if (entry.contains("features")) {
            EXPECT_TRUE(entry["features"].is_array()) << version;
        }
        if (entry.contains("downloads")) {
            for (const auto& [platform, addresses] : entry["downloads"].items()) {
                for (const auto& [kind, url] : addresses.items()) {
                    EXPECT_TRUE(QString::fromStdString(url).startsWith(server().baseUrl())) << platform << kind;
                }
            }
        }
    }
    const QByteArray releases = QByteArray::fromStdString(list["releases_url"]).mid(server().baseUrl().size());
    EXPECT_EQ(get(releases, {}).status, 200);
}

TEST_F(PublishedTest, PublishedFilesNeedNoCredentialsAndIgnoreThem)
{
    EXPECT_EQ(get("/server_addresses_1.1.json", "anything").status, 200);
    // The trailing slash makes it a different path, which is not served.
    EXPECT_EQ(get("/sondrix_versions.json/", {}).status, 404);
}

}  // namespace
}  // namespace sondrix::devserver::testing
