/*
 * Checks how the published server list becomes a list of configurations: the parsing and ordering
 * of its entries, the decoding of the body by content type, and the download itself. The first
 * tests pass documents or bytes straight to the static functions. The fetch tests point the
 * published base URL at a local development server and restore it afterwards.
 */
#include <gtest/gtest.h>

#include "client/server_info.h"
#include "devserver/dev_server.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::client {
namespace {

QStringList names(const std::vector<ServerConfig>& configs)
{
    QStringList out;
    for (const auto& c : configs) {
        out << c.name;
    }
    return out;
}

// The smallest entry that parses: corvane_url is required, as the malformed documents below show,
// and the other keys may be left out.
rest::Json entry()
{
    return rest::Json{{"corvane_url", "https://x"}};
}

TEST(ServerList, OwnServerFirstThenByCodeUnits)
{
    rest::Json doc{{"server_addresses", rest::Json::object()}};
    for (const char* n : {"beta", "Pelorin", "Alpha", "alpha", "pelorin"}) {
        doc["server_addresses"][n] = entry();
    }
    // Only the exact spelling "Pelorin" is moved to the front. The rest compare by code unit,
    // where 'A' (65) comes before 'a' (97), 'b' (98) and 'p' (112), so "pelorin" ends up last.
    EXPECT_EQ(names(ServerInfoMgr::configsFromDocument(doc)),
              (QStringList{"Pelorin", "Alpha", "alpha", "beta", "pelorin"}));
    // An empty object is a valid list with no servers, unlike a missing key or an array, which
    // fail.
    EXPECT_TRUE(ServerInfoMgr::configsFromDocument(rest::Json{{"server_addresses", rest::Json::object()}}).empty());
}

TEST(ServerList, EntryDefaultsAndProviderLists)
{
    const auto parse = [](const char* text) {
        return ServerConfig::fromJson(QStringLiteral("s"), rest::Json::parse(text));
    };
    // An explicit null counts as a missing key, so each flag falls back to its own default: false
    // for is_development, true for allow_password_flow.
    const auto nulls = parse(R"({"corvane_url":"u","is_development":null,"allow_password_flow":null})");
    EXPECT_FALSE(nulls.is_development);
    EXPECT_TRUE(nulls.allow_password_flow);
    EXPECT_FALSE(nulls.openid_providers.has_value());
    // An empty provider object stays distinct from an absent one: the optional holds a value, and
    // that value is an empty list.
    const auto empty = parse(R"({"corvane_url":"u","openid_providers":{},"allow_password_flow":false})");
    ASSERT_TRUE(empty.openid_providers.has_value());
    EXPECT_TRUE(empty.openid_providers->empty());
    EXPECT_FALSE(empty.allow_password_flow);
    // The provider's key, "Lab", becomes the first field of its configuration, and the unknown key
    // "extra" is ignored.
    const auto one = parse(R"({"corvane_url":"u","openid_providers":{"Lab":{"config_url":"c","client_id":"id",
        "audience":"aud","scopes":["openid","email"],"extra":1}}})");
    ASSERT_EQ(one.openid_providers->size(), 1u);
    EXPECT_EQ(one.openid_providers->front(), (OpenIdConfig{"Lab", "c", "id", "aud", QStringList{"openid", "email"}}));
    // Even a sole provider is not selected by parsing.
    EXPECT_FALSE(one.selectedProvider);
}

TEST(ServerList, MalformedDocumentsFailWhole)
{
    // Each document breaks one rule. In the last, the entry "ok" is valid, but provider "p" of the
    // other entry has no scopes, and that fails the whole list rather than dropping one entry.
    const char* bad[] = {
        R"({})",
        R"({"server_addresses":[]})",
        R"({"server_addresses":{"a":"text"}})",
        R"({"server_addresses":{"a":{}}})",
        R"({"server_addresses":{"a":{"corvane_url":3}}})",
        R"({"server_addresses":{"a":{"corvane_url":"u","is_development":"yes"}}})",
        R"({"server_addresses":{"ok":{"corvane_url":"u"},"a":{"corvane_url":"u","openid_providers":
            {"p":{"config_url":"c","client_id":"i","audience":"a"}}}}})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(ServerInfoMgr::configsFromDocument(rest::Json::parse(text)), ServerListError) << text;
    }
}

TEST(ServerList, BodyDecodedByItsCharset)
{
    // The byte E9 is é in Latin-1 but no valid UTF-8 here, so the result tells which decoding was
    // used: text/plain without a charset is read as Latin-1.
    const QByteArray latin1 = "{\"x\":\"\xe9\"}";
    EXPECT_EQ(ServerInfoMgr::decodeBody(latin1, "text/plain"), QStringLiteral("{\"x\":\"\u00e9\"}"));
    // JSON without a charset is read as UTF-8, where é takes two bytes; Latin-1 would give two
    // characters.
    EXPECT_EQ(ServerInfoMgr::decodeBody(QStringLiteral("\u00e9").toUtf8(), "application/json"),
              QStringLiteral("\u00e9"));
    // A charset named in the header wins over the JSON default.
    EXPECT_EQ(ServerInfoMgr::decodeBody(latin1, "application/json; charset=ISO-8859-1"),
              QStringLiteral("{\"x\":\"\u00e9\"}"));
}

class ServerListFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assertion that can end SetUp early, because TearDown runs even then and
        // puts this value back.
        previous = publishedBaseUrl();
        ASSERT_TRUE(server.listen());
        setPublishedBaseUrl(server.baseUrl());
    }
    void TearDown() override { setPublishedBaseUrl(previous); }
    devserver::DevServer server;
    QString previous;
};

TEST_F(ServerListFetch, FetchesThePublishedList)
{
    const auto configs = testing::runTask(ServerInfoMgr::getConfigs());
    ASSERT_FALSE(configs.empty());
    EXPECT_EQ(configs.front().corvane_url.left(server.baseUrl().size()), server.baseUrl());
    const auto* logged = server.requestLog().last("/server_addresses_1.1.json", "GET");
    ASSERT_NE(logged, nullptr);
    // The list is fetched without credentials.
    EXPECT_FALSE(logged->hasHeader("Authorization"));
}

TEST_F(ServerListFetch, NonOkStatusFails)
{
    server.faults().failNext("GET", QStringLiteral("/server_addresses_1.1.json"), 404);
    try {
        testing::runTask(ServerInfoMgr::getConfigs());
        FAIL() << "no failure";
    } catch (const ServerListError& e) {
        EXPECT_STREQ(e.what(), "Failed to load server addresses");
    }
    // A good status with an unreadable body gives the same exception type, so callers need to
    // handle just one.
    server.faults().failNext("GET", QStringLiteral("/server_addresses_1.1.json"), 200, "not json");
    EXPECT_THROW(testing::runTask(ServerInfoMgr::getConfigs()), ServerListError);
}

}  // namespace
}  // namespace sondrix::client
