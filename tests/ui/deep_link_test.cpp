/*
 * Follows a link from its text to an opened dataset or an explanation shown to the user. The first
 * tests check uuid checking and link parsing with tables of inputs. The next ones publish links
 * through a DeepLinkSource and look at which of the controller's two callbacks fired, including
 * links published before subscribing, after cancelling, or kept from the start of the program. The
 * last ones cover both ends of the path: links go in as platform open events, and the message
 * comes out as a dialog.
 */
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/deep_link.h"
#include "core/deep_link_source.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/links/app_links_controller.h"
#include "ui/links/file_open_link_feeder.h"
#include "ui/links/launch_link.h"
#include "ui/links/no_dataset_dialog.h"
#include "ui_test_window.h"

using namespace sondrix::core;
using namespace sondrix::ui;
using sondrix::testing::waitUntil;
using sondrix::testing::waitUntilDeleted;

namespace {

const QString kUuid = QStringLiteral("3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012");

}  // namespace

// The all-f row passes although its version digit is f, while a 9 in that place is refused, so a
// plain range check on the digit is not enough.
TEST(CheckedUuid, AcceptsRfc4122TextInEitherFormAndCase)
{
    struct Case {
        const char* text;
        const char* canonical;  // "" = rejected
    };
    // Two refused rows keep the right length of 36 characters: one has a space among its digits,
    // the other has 32 digits and four dashes with one dash shifted. Removing the dashes before
    // checking their places would let the second one through.
    const Case cases[] = {
        {"3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012", "3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012"},
        {"3F2B8C1E-9D4A-4B7E-8A21-5C6D7E8F9012", "3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012"},
        {"3f2b8c1e9d4a4b7e8a215c6d7e8f9012", "3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", "ffffffff-ffff-ffff-ffff-ffffffffffff"},
        {"3f2b8c1e-9d4a-9b7e-8a21-5c6d7e8f9012", ""},  // version digit 9
        {"3f2b8c1e-9d4a-4b7e-c a21-5c6d7e8f901", ""},
        {"3f2b8c1e-9d4a-4b7e-ca21-5c6d7e8f9012", ""},  // variant c: a Microsoft GUID
        {"3f2b8c1e-9d4a4-b7e-8a21-5c6d7e8f9012", ""},  // dash out of place
        {"{3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f9012}", ""},
        {"3f2b8c1e-9d4a-4b7e-8a21-5c6d7e8f901g", ""},
        {"3f2b8c1e", ""},
        {"' OR 1=1 --", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(checkedUuid(QString::fromLatin1(c.text)), QString::fromLatin1(c.canonical));
    }
}

// The segment comes back decoded but otherwise as written, while datasetUuid is canonical. For the
// upper-case row the segment stays upper case and datasetUuid equals the lower-case u.
TEST(ParseDeepLink, ReadsTheSecondSegmentOfADatasetPath)
{
    struct Case {
        QString link;
        DeepLinkKind kind;
        QString segment;
    };
    const QString u = kUuid;
    const Case cases[] = {
        {QStringLiteral("https://corvane.example.org/dataset/") + u, DeepLinkKind::Dataset, u},
        {QStringLiteral("https://corvane.example.org/dataset/") + u + QStringLiteral("/files/x?tab=2#top"),
         DeepLinkKind::Dataset, u},
        {QStringLiteral("sondrix:///dataset/") + u, DeepLinkKind::Dataset, u},
        {QStringLiteral("sondrix:dataset/") + u, DeepLinkKind::Dataset, u},
        {QStringLiteral("https://h/dataset/") + u.toUpper(), DeepLinkKind::Dataset, u.toUpper()},
        {QStringLiteral("https://h/datasets/") + u, DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("https://h/api/dataset/") + u, DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("https://h/dataset"), DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("https://h/dataset/"), DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("https://h/"), DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("not a link at all"), DeepLinkKind::NotInterpretable, QString()},
        {QStringLiteral("https://h/dataset/not-a-uuid"), DeepLinkKind::NotAUuid, QStringLiteral("not-a-uuid")},
        // An encoded slash stays inside its segment.
        {QStringLiteral("https://h/dataset/") + u + QStringLiteral("%2F..%2Fadmin"), DeepLinkKind::NotAUuid,
         u + QStringLiteral("/../admin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const ParsedDeepLink parsed = parseDeepLink(c.link);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.segment, c.segment);
        // Filled for the Dataset kind only: "not-a-uuid" is still reported as the segment, but
        // must leave datasetUuid empty.
        EXPECT_EQ(parsed.datasetUuid, c.kind == DeepLinkKind::Dataset ? u : QString());
    }
}

// Records what the controller does: uuids it opens go to one list, messages to the other. The
// controller is declared last, so it is destroyed first and its callbacks cannot outlive the lists
// they append to.
class AppLinksControllerTest : public ::testing::Test {
protected:
    DeepLinkSource source;
    QStringList opened;
    QStringList dialogs;
    AppLinksController controller{[this](const QString& uuid) { opened.append(uuid); },
                                  [this](const QString& message) { dialogs.append(message); }};
};

// The checks follow publish directly, with no event loop in between, so a subscribed controller
// has to act within the call.
TEST_F(AppLinksControllerTest, HandsOnCheckedUuidsAndExplainsEverythingElse)
{
    controller.initUniLinks(&source);
    const QString other = QStringLiteral("https://h/datasets/") + kUuid;
    source.publish(QStringLiteral("https://h/dataset/") + kUuid.toUpper() + QStringLiteral("?x=1"));
    source.publish(other);
    source.publish(QStringLiteral("https://h/dataset/<b>oops"));

    // Canonical form, so that an open tab of the same dataset is found by exact comparison.
    EXPECT_EQ(opened, QStringList{kUuid});
    // The segment goes into the message unescaped, which is why the dialog must show it as plain
    // text.
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("Could not interpret the link ") + other,
                                    QStringLiteral("There is no dataset that you have access to which matches the "
                                                   "uuid <b>oops.")}));
}

// The same link is published before, during and after the subscription; only the middle one may
// reach opened.
TEST_F(AppLinksControllerTest, LinksAreHandledOnlyWhileSubscribed)
{
    const QString link = QStringLiteral("https://h/dataset/") + kUuid;
    source.publish(link);
    controller.initUniLinks(&source);
    controller.initUniLinks(&source);  // subscribing again does not double the handling
    source.publish(link);
    controller.cancel();
    source.publish(link);
    EXPECT_EQ(opened, QStringList{kUuid});
    EXPECT_FALSE(controller.isSubscribed());
}

TEST_F(AppLinksControllerTest, TheStartsOwnLinkIsHandledOnceByTheFirstSubscriptionAfterIt)
{
    LaunchLink launch;
    launch.keep(QStringLiteral("sondrix:/dataset/") + kUuid);
    controller.initUniLinks(&source, &launch);
    // Subscribing takes the link out at once, even though it is handled later; this keeps a second
    // subscriber from taking it too.
    EXPECT_FALSE(launch.isPending());
    EXPECT_TRUE(opened.isEmpty());  // from the event loop, once the page is in place
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));

    // A later home page of the same run (signed in again) does not see it again.
    AppLinksController later([&](const QString& uuid) { opened.append(uuid); },
                             [&](const QString& message) { dialogs.append(message); });
    later.initUniLinks(&source, &launch);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{kUuid});

    // Taken by a listener that went away before the loop ran it: dropped, like any link of a gone page.
    launch.keep(QStringLiteral("sondrix:/nothing"));
    later.initUniLinks(&source, &launch);
    // Handled, this link would add a could-not-interpret message, so an empty dialogs list shows
    // that cancelling dropped it.
    later.cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST(DeepLinkSource, BroadcastsEachLinkAndDropsEmptyOnes)
{
    DeepLinkSource source;
    QSignalSpy first(&source, &DeepLinkSource::linkOpened);
    QSignalSpy second(&source, &DeepLinkSource::linkOpened);
    source.publish(QStringLiteral("  "));
    source.publishUrl(QUrl(QStringLiteral("https://h/dataset/") + kUuid));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(second.size(), 1);
    EXPECT_EQ(first.at(0).at(0).toString(), QStringLiteral("https://h/dataset/") + kUuid);
}

TEST(FileOpenLinkFeeder, PublishesPlatformUrlEventsButNotLocalFiles)
{
    DeepLinkSource source;
    FileOpenLinkFeeder feeder(&source);
    QSignalSpy spy(&source, &DeepLinkSource::linkOpened);
    QFileOpenEvent link(QUrl(QStringLiteral("sondrix:///dataset/") + kUuid));
    QFileOpenEvent file(QUrl::fromLocalFile(QStringLiteral("/tmp/data.h5")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &link);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &file);
    ASSERT_EQ(spy.size(), 1);
    // Compares the parsed uuid and not the text, so the number of slashes the url is written with
    // does not matter.
    EXPECT_EQ(parseDeepLink(spy.at(0).at(0).toString()).datasetUuid, kUuid);
}

TEST(NoDatasetDialog, ShowsTheMessageAsPlainTextAndCloseDismissesIt)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    // The markup in the link would be rendered if the box guessed its text format; as plain text
    // the user sees the link as it was given.
    const QString message = AppLinksController::notInterpretableMessage(QStringLiteral("https://h/<i>x</i>"));
    // The box has to delete itself when closed; the QPointer then turns null, which the last check
    // waits for.
    QPointer<QMessageBox> box = showNoDatasetDialog(&window, message);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("No dataset Found"));
    EXPECT_EQ(box->text(), message);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("Close"));
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));

    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    EXPECT_TRUE(waitUntilDeleted([&] { return box.isNull(); }));
}
