/*
 * Checks the updates dialog through the texts it shows rather than its widget structure. The list
 * and button tests describe versions with entry(), pass them to a builder and flatten the result
 * with texts(), so one string list pins wording, order and grouping together. The last test covers
 * loading instead: UpdatesContent gets its list from a coroutine or from a local server, whose
 * address stands in for the published base URL while the test runs.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "client/server_info.h"
#include "core/settings_manager.h"
#include "devserver/dev_server.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/support/updates_dialog.h"

namespace sondrix::ui {
namespace {

using client::SondrixVersion;
using client::SondrixVersionInfo;

// The changelog repeats the date, so a "Changes of ..." line in a result tells which entry it came
// from. No download URL is set here; a test adds the ones it needs.
SondrixVersion entry(const char* date, QStringList features = {})
{
    SondrixVersion v;
    v.releaseDate = QString::fromLatin1(date);
    v.status = QStringLiteral("stable");
    v.changelog = QStringLiteral("Changes of ") + v.releaseDate;
    v.features = std::move(features);
    return v;
}

// The texts of the labels and buttons, in the order they were made.
QStringList texts(QWidget* w)
{
    QStringList out;
    // The search is recursive but leaves out w itself, so a widget that is itself a label or a
    // button contributes nothing.
    for (QObject* o : w->findChildren<QObject*>()) {
        if (auto* l = qobject_cast<QLabel*>(o)) {
            out << l->text();
        }
        if (auto* b = qobject_cast<QPushButton*>(o)) {
            out << QStringLiteral("[") + b->text() + QStringLiteral("]");
        }
    }
    return out;
}

TEST(UpdatesList, NewerStableAndBetaVersionsOldestFirst)
{
    SondrixVersion withDebOnly = entry("2026-03-01", {QStringLiteral("Tabs")});
    withDebOnly.debUrl = QStringLiteral("https://d/2.2.0.deb");
    // The status stays "stable" from entry(), so the Beta heading expected below has to come from
    // the version string.
    SondrixVersion beta = entry("2026-02-01");
    beta.appimageUrl = QStringLiteral("https://d/beta.AppImage");
    beta.rpmUrl = QStringLiteral("https://d/beta.rpm");
    // Seen from 2.0.0, the versions 2.1.0 and 2.2.0 are newer and stable, and 2.3.0-beta.1 is the
    // one beta shown. 1.0.0 is older, while beta2, rc.1 and not-a-version are left out without an
    // error. 2.2.0 stands before 2.1.0 here but after it in the result, so the builder has to
    // sort.
    SondrixVersionInfo info{QStringLiteral("2.2.0"),
                            QStringLiteral("1.0.0"),
                            {{QStringLiteral("2.2.0"), withDebOnly},
                             {QStringLiteral("1.0.0"), entry("2025-01-01")},
                             {QStringLiteral("2.1.0"), entry("2026-01-01")},
                             {QStringLiteral("2.3.0-beta.1"), beta},
                             {QStringLiteral("2.3.0-beta2"), entry("2026-04-01")},
                             {QStringLiteral("2.3.0-rc.1"), entry("2026-04-02")},
                             {QStringLiteral("not-a-version"), entry("2026-04-03")}}};
    QWidget parent;
    const QStringList shown = texts(buildUpdatesList(info, QStringLiteral("2.0.0"), DownloadPlatform::other, &parent));
    // 2.1.0 has no URL and gets neither a button nor a notice, while the beta gets one button for
    // each of its two packages.
    const QStringList expected = {
        "Your current Sondrix version is: 2.0.0.",
        "Update to the latest stable release!",
        "Stable",
        "Version 2.1.0 (2026-01-01)",
        "Changes of 2026-01-01",
        "Version 2.2.0 (2026-03-01)",
        "Changes of 2026-03-01",
        "New features:",
        "• Tabs",
        "[Download DEB 2.2.0]",
        "Beta",
        "To try our latest features, update to our latest beta release:",
        "Version 2.3.0-beta.1 (2026-02-01)",
        "Changes of 2026-02-01",
        "[Download AppImage 2.3.0-beta.1]",
        "[Download RPM 2.3.0-beta.1]",
    };
    EXPECT_EQ(shown, expected);
}

TEST(UpdatesList, UpToDateAndOnlyABeta)
{
    QWidget parent;
    SondrixVersionInfo latest{
        QStringLiteral("2.0.0"), QStringLiteral("1.0.0"), {{QStringLiteral("2.0.0"), entry("2026-01-01")}}};
    EXPECT_EQ(texts(buildUpdatesList(latest, QStringLiteral("2.0.0"), DownloadPlatform::other, &parent)),
              (QStringList{"\nYou are up to date! No new stable or beta versions are yet available.",
                           "Your current Sondrix version is: 2.0.0."}));

    // The only entry has no URL for macOS, so a notice takes the place of the button.
    SondrixVersionInfo onlyBeta{
        QStringLiteral("2.0.0"), QStringLiteral("1.0.0"), {{QStringLiteral("2.1.0-beta.1"), entry("2026-02-01")}}};
    EXPECT_EQ(texts(buildUpdatesList(onlyBeta, QStringLiteral("2.0.0"), DownloadPlatform::macos, &parent)),
              (QStringList{
                  "Your current Sondrix version is: 2.0.0.", "Update to the latest stable release!", "Beta",
                  "To try our latest features, update to our latest beta release:", "Version 2.1.0-beta.1 (2026-02-01)",
                  "Changes of 2026-02-01", "Download not available for this platform."}));
}

TEST(UpdatesList, DownloadChoicePerPlatform)
{
    SondrixVersion v = entry("2026-01-01");
    v.windowsUrl = QStringLiteral("https://d/w.exe");
    v.macosUrl = QStringLiteral("https://d/m.pkg");
    QWidget parent;
    // texts() skips the widget it is given, so finding the button here means it sits inside a
    // returned container.
    EXPECT_EQ(texts(buildDownloadButton(QStringLiteral("3.0.0"), v, DownloadPlatform::windows, true, &parent)),
              QStringList{"[Download version 3.0.0]"});
    // The Windows and macOS URLs don't count for this platform. With the flag false the result is
    // null; with true it is a notice, returned as the label itself, hence the cast.
    EXPECT_EQ(buildDownloadButton(QStringLiteral("3.0.0"), v, DownloadPlatform::other, false, &parent), nullptr);
    auto* none =
        qobject_cast<QLabel*>(buildDownloadButton(QStringLiteral("3.0.0"), v, DownloadPlatform::other, true, &parent));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->font().italic());
}

class UpdatesContentTest : public testing::TempHomeTest {};

TEST_F(UpdatesContentTest, ShowsTheFetchedListOrAFailure)
{
    // The running version comes from the package information the settings read.
    testing::runTask(core::SettingsManager::init());
    devserver::DevServer server;
    ASSERT_TRUE(server.listen());
    const QString previous = client::publishedBaseUrl();
    client::setPublishedBaseUrl(server.baseUrl());

    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of arriving through the awaited task.
    UpdatesContent failing([]() -> QCoro::Task<SondrixVersionInfo> {
        throw std::runtime_error("offline");
        co_return SondrixVersionInfo{};
    });
    // The spy is attached after construction, so loaded() has to come later, from the event loop;
    // a signal sent by the constructor would be missed and the wait would time out.
    QSignalSpy failed(&failing, &UpdatesContent::loaded);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(texts(&failing).contains(QStringLiteral("Sorry, something went wrong.")));

    // The fault covers one request, which this widget uses up before the next one is created and
    // fetches normally.
    server.faults().failNext("GET", QStringLiteral("/sondrix_versions.json"), 500);
    UpdatesContent refused;
    QSignalSpy refusedDone(&refused, &UpdatesContent::loaded);
    ASSERT_TRUE(refusedDone.wait(5000));
    EXPECT_TRUE(texts(&refused).contains(QStringLiteral("Sorry, something went wrong.")));

    // The stand-in's list, for the running version.
    UpdatesContent fetched;
    QSignalSpy done(&fetched, &UpdatesContent::loaded);
    ASSERT_TRUE(done.wait(5000));
    const QStringList shown = texts(&fetched);
    EXPECT_FALSE(shown.contains(QStringLiteral("Sorry, something went wrong.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("[Suggest new feature]")));
    EXPECT_TRUE(shown.contains(QStringLiteral("If you would like a feature that is not yet there.")));
    client::setPublishedBaseUrl(previous);
}

}  // namespace
}  // namespace sondrix::ui
