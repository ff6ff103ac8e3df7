/*
 * Checks the file list widget and the file copy helpers against values worked out by hand. The
 * fixture wires the list so that opens, ranking changes and selection requests land in three
 * string lists, and it answers a request by setting that file on the list. The list tests build
 * files in memory, hand them over with setFiles, act on an entry and compare those lists. The copy
 * test needs no widget and works on real files in a temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "opened_fixture.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/opened/file_copies.h"
#include "ui/opened/file_selection.h"

namespace sondrix::ui::opened::testing {
namespace {

// A list over one dataset whose actions are recorded instead of run.
struct ListFixture : ::testing::Test {
    ListFixture()
    {
        FileActions a;
        a.openExternally = [this](std::shared_ptr<FileDB> f, QWidget*) { opened.append(f->versionKey()); };
        a.saveToDownloads = [](std::shared_ptr<FileDB>, QString, QString, QWidget*) {};
        // The ranking is stored in the file as well as recorded, so that code reading the file
        // afterwards sees the change. A recorded item is the version key, an equals sign and the
        // number, such as b_1=-1.
        a.setRanking = [this](std::shared_ptr<FileDB> f, qint64 r) {
            rankings.append(f->versionKey() + QLatin1Char('=') + QString::number(r));
            f->ranking = r;
        };
        list = std::make_unique<FileSelectionWidget>(QStringLiteral("ds"), QStringLiteral("u"), a);
        // The list asks for a selection through this signal and the handler carries it out with
        // setSelected. A request for no file is recorded as "none".
        QObject::connect(list.get(), &FileSelectionWidget::selectRequested, [this](datasets::FileDBPtr f) {
            selections.append(f ? f->versionKey() : QStringLiteral("none"));
            list->setSelected(f);
        });
    }
    // Searches the current entries by uuid and gives null when there is none. Tests that use the
    // result without a check rely on having added that file.
    FileWithVersionsWidget* entry(const QString& uuid) const
    {
        for (auto* e : list->entries()) {
            if (e->uuid() == uuid) {
                return e;
            }
        }
        return nullptr;
    }
    // The list over a single file "f" with one version; its entry.
    FileWithVersionsWidget* oneFile()
    {
        addFile(d, QStringLiteral("f"), 1, QStringLiteral("a.txt"), 1);
        list->setFiles(d->files, false);
        return entry(QStringLiteral("f"));
    }
    DatasetDBPtr d = makeDataset(1);
    std::unique_ptr<FileSelectionWidget> list;
    QStringList opened, rankings, selections;
};

TEST_F(ListFixture, AFileWithVersionsOffersThemNewestFirst)
{
    // The collected times are 1, 2 and 3 seconds, so the newest version is the last one added and
    // the menu has to reverse the order.
    for (int v = 1; v <= 3; ++v) {
        addFile(d, QStringLiteral("f"), v, QStringLiteral("run.h5"), v);
    }
    list->setFiles(d->files, false);
    auto* e = entry(QStringLiteral("f"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->labelText(), QStringLiteral("run.h5-"));
    QStringList items;
    for (QAction* a : e->versionButton()->menu()->actions()) {
        items.append(a->text());
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("V2"), QStringLiteral("V1"), QStringLiteral("V0")}));
    QStringList values;
    // Each entry pairs the value that runMenuAction takes with the text a user reads.
    for (const auto& [value, text] : e->menuEntries()) {
        values.append(value + QLatin1Char(':') + text);
    }
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("open:Open file externally"), QStringLiteral("toggleFavorite:Star file"),
                           QStringLiteral("toggleFavoriteVersion:Star this file version"),
                           QStringLiteral("toggleVisibility:Hide file"),
                           QStringLiteral("toggleVisibilityVersion:Hide this version"),
                           QStringLiteral("saveAs:Save to Downloads")}));
    // Menu labels count from zero while keys use versionId, so V0 at the end of the menu is
    // version 1 and its key is f_1.
    e->versionButton()->menu()->actions().last()->trigger();  // V0
    EXPECT_EQ(selections, QStringList{QStringLiteral("f_1")});
}

TEST_F(ListFixture, ATapSelectsAndASecondTapInTheDoubleTapTimeOpensExternally)
{
    sondrix::testing::FakeTimers timers;
    auto* e = oneFile();
    ASSERT_NE(e, nullptr);
    // The limit itself still counts as a double tap and one millisecond more does not.
    const struct {
        int gapMs;
        bool opens;
    } cases[] = {
        {0, true}, {FileWithVersionsWidget::doubleTapMs, true}, {FileWithVersionsWidget::doubleTapMs + 1, false}};
    for (const auto& c : cases) {
        // Without this pause the first tap here could pair with the last tap of the previous case
        // and open the file.
        timers.advance(std::chrono::seconds(10));  // the taps of the case before are long past
        opened.clear();
        selections.clear();
        e->tap();
        // The first tap selects at once, without waiting to see whether another follows.
        EXPECT_EQ(selections, QStringList{QStringLiteral("f_1")}) << c.gapMs;
        EXPECT_TRUE(opened.isEmpty()) << c.gapMs;
        timers.advance(std::chrono::milliseconds(c.gapMs));
        e->tap();
        EXPECT_EQ(opened, c.opens ? QStringList{QStringLiteral("f_1")} : QStringList()) << c.gapMs;
        // A second tap in time opens the file and does not select it again, so one selection
        // stays. A late one is a new single tap and makes two.
        EXPECT_EQ(selections.size(), c.opens ? 1 : 2) << c.gapMs;
    }
}

TEST_F(ListFixture, ATapAfterTheClockWasSetBackOnlySelects)
{
    sondrix::testing::FakeTimers timers;
    auto* e = oneFile();
    ASSERT_NE(e, nullptr);
    e->tap();
    // The gap to the next tap is now minus one hour. A plain "at most doubleTapMs" comparison
    // would take that for a double tap, so a negative gap has to be ruled out.
    timers.fakeClock().set(timers.clock().now() - std::chrono::hours(1));
    e->tap();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(selections.size(), 2);
}

TEST_F(ListFixture, HidingTheLastVisibleFileSelectsTheFileBefore)
{
    addFile(d, QStringLiteral("a"), 1, QStringLiteral("a.txt"), 1);
    addFile(d, QStringLiteral("b"), 1, QStringLiteral("b.txt"), 2);
    list->setFiles(d->files, false);
    // Setting the file from outside makes no selection request: the list compared below holds just
    // the one for a_1.
    list->setSelected(d->files[1]);
    // File b has ranking 0 and hiding it asks for -1. Nothing follows b in the list, so the
    // selection falls back to a.
    entry(QStringLiteral("b"))->runMenuAction(QStringLiteral("toggleVisibility"));
    EXPECT_EQ(rankings, QStringList{QStringLiteral("b_1=-1")});
    EXPECT_EQ(selections, QStringList{QStringLiteral("a_1")});
}

TEST_F(ListFixture, ANewerVersionOfTheShownFileIsFollowed)
{
    addFile(d, QStringLiteral("f"), 1, QStringLiteral("a.h5"), 1);
    list->setFiles(d->files, false);
    list->setSelected(d->files[0]);
    addFile(d, QStringLiteral("f"), 2, QStringLiteral("a.h5"), 2);
    list->setFiles(d->files, false);
    // The request for the newer version is waited for, since it may come through the event loop
    // after setFiles has returned.
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !selections.isEmpty(); }));
    EXPECT_EQ(selections, QStringList{QStringLiteral("f_2")});
    EXPECT_EQ(entry(QStringLiteral("f"))->fileSelected()->versionId, 2);

    // While an older version is shown, a newer one arriving moves nothing.
    list->setSelected(d->files[0]);
    // The f_2 request of the first half is still recorded and would hide whether a new one came.
    selections.clear();
    addFile(d, QStringLiteral("f"), 3, QStringLiteral("a.h5"), 3);
    list->setFiles(d->files, false);
    // A request could still be queued, so checking right after setFiles would prove nothing.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(10));  // nothing may move
    EXPECT_TRUE(selections.isEmpty());
    EXPECT_EQ(entry(QStringLiteral("f"))->fileSelected()->versionId, 1);
}

TEST(FileCopiesTest, DownloadsFolderAndPrivateCopies)
{
    // The slash and the colon become underscores, and the hyphen is dropped from the identifier:
    // 12-34 gives 1234.
    EXPECT_EQ(downloadsFolderName(QStringLiteral("A/B:C"), QStringLiteral("12-34")), QStringLiteral("A_B_C - 1234"));
    // Without a home folder there is no downloads folder either.
    EXPECT_EQ(downloadsFolder(QString(), QStringLiteral("x"), QStringLiteral("u")), std::nullopt);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("data/scope/ds/file/7/run.sh"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(src).absolutePath()));
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // The source can be run by its owner and by others, so the check below shows that the copy
    // loses both rights.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeOther);

    const QString temp = dir.filePath(QStringLiteral("temp"));
    for (int round = 0; round < 2; ++round) {  // the second replaces the first
        const CopyResult copy = makePrivateCopy(src, temp);
        ASSERT_TRUE(copy.path) << copy.error.toStdString();
        EXPECT_EQ(*copy.path, temp + QStringLiteral("/scope/ds/file/7/run.sh"));
        // Just the owner may read and write the copy. Qt reports the rights of the current user
        // beside those of the owner, hence four flags for two rights.
        EXPECT_EQ(QFile::permissions(*copy.path),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    // A path part that would climb out of the temporary folder is refused.
    EXPECT_EQ(privateCopyPath(temp, QStringLiteral("/x/scope/../file/7/a.txt")), std::nullopt);
    // This path has too few parts to give the scope, dataset, file and version folders.
    EXPECT_EQ(privateCopyPath(temp, QStringLiteral("a/b.txt")), std::nullopt);

    const auto folder =
        downloadsFolder(dir.filePath(QStringLiteral("home")), QStringLiteral("A/B"), QStringLiteral("u-1"));
    ASSERT_TRUE(folder);
    // Saving twice gives the same path both times, so the second copy takes the place of the first
    // and gets no numbered name. Nothing in this test creates the folders under home.
    for (int round = 0; round < 2; ++round) {
        const CopyResult saved = saveCopyInto(src, *folder);
        ASSERT_TRUE(saved.path) << saved.error.toStdString();
        EXPECT_EQ(*saved.path, dir.filePath(QStringLiteral("home/Downloads/A_B - u1/run.sh")));
    }
    // A source that does not exist gives a result without a path.
    EXPECT_FALSE(saveCopyInto(dir.filePath(QStringLiteral("missing")), *folder).path);
}

}  // namespace
}  // namespace sondrix::ui::opened::testing
