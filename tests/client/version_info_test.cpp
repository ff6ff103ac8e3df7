/*
 * Checks how the published version list is parsed and fetched: entries keep their document order,
 * one bad value rejects the whole list, and a failed fetch surfaces as VersionListError with a
 * fixed message. The parsing tests start from two helpers that build a valid entry and a valid
 * document, then change one part. The fetch tests talk to a local DevServer, with the shared base
 * URL pointed at it while a test runs.
 */
#include <gtest/gtest.h>

#include "client/server_info.h"
#include "client/version_info.h"
#include "devserver/dev_server.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::client {
namespace {

// Keys in extra replace the defaults or are added to them: {"deprecated", "no"} swaps the boolean
// for text, while "downloads" is a new key. A key cannot be taken away like this.
rest::Json version(rest::Json extra = rest::Json::object())
{
    rest::Json v{{"release_date", "2026-01-02"},
                 {"status", "stable"},
                 {"deprecated", false},
                 {"force_update", false},
                 {"changelog", "Fixes.\nMore fixes."}};
    v.update(extra);
    return v;
}

// The versions value goes in unchecked, so a test can also pass a list where an object belongs.
rest::Json document(rest::Json versions)
{
    return rest::Json{{"latest_version", "2.0.0"},
                      {"minimum_supported_version", "1.0.0"},
                      {"releases_url", "https://example.invalid/releases"},
                      {"versions", std::move(versions)}};
}

TEST(VersionList, ReadsEntriesInDocumentOrderWithOptionalParts)
{
    // Optional parts come in three forms here: given, null and left out. A null platform inside
    // downloads leaves its address unset, and null features read as an empty list.
    const auto info = SondrixVersionInfo::fromJson(document(rest::Json{
        {"2.0.0", version({{"downloads", {{"linux", {{"deb_url", "https://d/x.deb"}}}, {"windows", nullptr}}},
                           {"features", {"Tabs", "Plots"}}})},
        {"1.0.0", version({{"downloads", nullptr}, {"features", nullptr}})},
        {"1.5.0-beta.1", version()},
    }));
    EXPECT_EQ(info.latestVersion, "2.0.0");
    EXPECT_EQ(info.minimumSupportedVersion, "1.0.0");
    // Stops the test here on a wrong size, as the indexing below would run past the end. The
    // expected order 2.0.0, 1.0.0, 1.5.0-beta.1 is neither ascending nor descending, so sorting
    // would be noticed.
    ASSERT_EQ(info.versions.size(), 3u);
    EXPECT_EQ(info.versions[0].first, "2.0.0");
    EXPECT_EQ(info.versions[1].first, "1.0.0");
    EXPECT_EQ(info.versions[2].first, "1.5.0-beta.1");
    const SondrixVersion& latest = info.versions[0].second;
    EXPECT_EQ(latest.debUrl, QStringLiteral("https://d/x.deb"));
    EXPECT_FALSE(latest.windowsUrl);
    EXPECT_FALSE(latest.appimageUrl);
    EXPECT_EQ(latest.features, (QStringList{"Tabs", "Plots"}));
    EXPECT_EQ(latest.changelog, "Fixes.\nMore fixes.");
    EXPECT_TRUE(info.versions[1].second.features.isEmpty());
    // The result points into info.versions and is valid only as long as that list. The match is on
    // the exact text, so "1.0" does not find "1.0.0".
    EXPECT_EQ(info.find(QStringLiteral("1.0.0")), &info.versions[1].second);
    EXPECT_EQ(info.find(QStringLiteral("1.0")), nullptr);
}

TEST(VersionList, AMissingOrMistypedValueFailsTheWholeList)
{
    struct Case {
        const char* what;
        rest::Json doc;
    };
    // Erased after building, because version() can only add or replace keys.
    rest::Json noStatus = version();
    noStatus.erase("status");
    // Each document has one defect. Those with a broken top-level field keep versions empty, so no
    // entry can be the cause of the error.
    const Case cases[] = {
        {"not an object", rest::Json::array()},
        {"no latest",
         [] {
             auto d = document(rest::Json::object());
             d.erase("latest_version");
             return d;
         }()},
        {"releases_url not text",
         [] {
             auto d = document(rest::Json::object());
             d["releases_url"] = 3;
             return d;
         }()},
        {"versions a list", document(rest::Json::array())},
        {"entry without status", document(rest::Json{{"1.0.0", noStatus}})},
        {"deprecated as text", document(rest::Json{{"1.0.0", version({{"deprecated", "no"}})}})},
        {"features as text", document(rest::Json{{"1.0.0", version({{"features", "Tabs"}})}})},
        {"a feature as number", document(rest::Json{{"1.0.0", version({{"features", {1}}})}})},
        {"downloads as list", document(rest::Json{{"1.0.0", version({{"downloads", rest::Json::array()}})}})},
        {"an address as number", document(rest::Json{{"1.0.0", version({{"downloads", {{"macos", {{"url", 7}}}}}})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(SondrixVersionInfo::fromJson(c.doc), VersionListError);
    }
}

class VersionListFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.listen());
        // Read before it is overwritten, so that TearDown can put it back and later code does not
        // keep asking a server that is gone.
        previous_ = publishedBaseUrl();
        setPublishedBaseUrl(server_.baseUrl());
    }
    void TearDown() override { setPublishedBaseUrl(previous_); }

    devserver::DevServer server_;
    QString previous_;
};

TEST_F(VersionListFetch, ReadsThePublishedList)
{
    const SondrixVersionInfo info = testing::runTask(fetchSondrixVersionInfo());
    EXPECT_FALSE(info.latestVersion.isEmpty());
    // The version named as latest must itself have an entry, otherwise looking it up gives null.
    EXPECT_NE(info.find(info.latestVersion), nullptr);
}

TEST_F(VersionListFetch, FailuresSayWhatWentWrong)
{
    struct Case {
        int status;
        QByteArray body;
        const char* message;
    };
    // Both error statuses give the same message whatever the body. With status 200 the body
    // decides, and the message tells invalid JSON from a field of the wrong type.
    const Case cases[] = {
        {404, "{}", "Failed to load Sondrix version info"},
        {500, "", "Failed to load Sondrix version info"},
        {200, "not json", "the version list is not JSON"},
        {200, "{\"latest_version\": 1}", "\"latest_version\" of the version list is not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Set up anew for each case, just before the fetch that is to receive this reply.
        server_.faults().failNext("GET", QStringLiteral("/sondrix_versions.json"), c.status, c.body);
        try {
            testing::runTask(fetchSondrixVersionInfo());
            // Reached only when the fetch did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const VersionListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace sondrix::client
