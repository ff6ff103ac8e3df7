/*
 * Builds real panels over datasets in memory and checks which file they show when files are
 * stepped through, hidden, refreshed or put into a gallery. The fixture first opens the dataset in
 * the notifier, then makes the panel from the resulting tab, its focus node and its state. Because
 * the fake view is a label with the version key, the shown version is read from the widget itself.
 * The last test covers the width limits of the side panel and needs no dataset.
 */
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "opened_fixture.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/opened/hdf5_side_panel.h"
#include "ui/viewers/image/image_gallery_viewer.h"

namespace sondrix::ui::opened::testing {
namespace {

namespace ds = sondrix::datasets;

struct PanelFixture : ::testing::Test {
    PanelFixture() : opened([] { return true; }) {}
    // Opens the dataset in a tab and makes its panel.
    OpenedDatasetsPanel& make(DatasetDBPtr d, PanelOptions options)
    {
        // The tab has to exist before the panel, since currentViewDataset on the next line must
        // return the one just added.
        opened.addNewDataset(std::make_shared<ds::OpenedDataset>(d));
        const auto tab = opened.currentViewDataset();
        panel = std::make_unique<OpenedDatasetsPanel>(tab->dataset(), false, tab->focusNode(), opened, nullptr,
                                                      tab->panelState(), nullptr, std::move(options));
        return *panel;
    }
    // Gives an empty string when there is no view or the view is not a label, because qobject_cast
    // then yields null.
    QString shownKey() const
    {
        auto* label = qobject_cast<QLabel*>(panel->fileView());
        return label ? label->text() : QString();
    }
    // Declared before the panel, so that it is destroyed after the panel that was given a
    // reference to it.
    ds::OpenedDatasetsNotifier opened;
    std::unique_ptr<OpenedDatasetsPanel> panel;
};

TEST_F(PanelFixture, StartsOnTheNewestDataFileAndKeepsOneViewPerVersion)
{
    auto d = makeDataset(1);
    addFile(d, QStringLiteral("p"), 1, QStringLiteral("a.png"), 1);
    // This is neither the first file nor the newest one, as c.txt is collected later. It is chosen
    // at start for its type.
    addFile(d, QStringLiteral("n"), 1, QStringLiteral("b.h5"), 2, FileDBType::HDF5_NETCDF);
    addFile(d, QStringLiteral("t"), 1, QStringLiteral("c.txt"), 3);
    QStringList recorded;
    int views = 0;
    auto& p = make(d, fakeOptions(&recorded, &views));
    EXPECT_EQ(shownKey(), QStringLiteral("n_1"));
    EXPECT_TRUE(recorded.isEmpty()) << "the choice made at start is not recorded";

    // The order is p, n, t. From n the steps lead to t, round to p, back round to t and then to n.
    ASSERT_TRUE(dispatchIntent(&p, HomeIntent::NextFileIntent));
    EXPECT_EQ(shownKey(), QStringLiteral("t_1"));
    p.selectNextFile();  // wraps to the first
    EXPECT_EQ(shownKey(), QStringLiteral("p_1"));
    p.selectPreviousFile();  // wraps to the last
    p.selectPreviousFile();
    EXPECT_EQ(shownKey(), QStringLiteral("n_1"));
    EXPECT_EQ(views, 3) << "coming back to a version reuses its view";
    EXPECT_EQ(p.fileViewCount(), 3);
    // File uuids are recorded here, not version keys. Going back to t is recorded again although
    // its view is reused.
    EXPECT_EQ(recorded,
              (QStringList{QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("n")}));
    // The intent counts as handled even though the panel stays as it was.
    EXPECT_TRUE(dispatchIntent(&p, HomeIntent::GalleryViewIntent));  // one image: nothing to gallery
    EXPECT_EQ(shownKey(), QStringLiteral("n_1"));
}

TEST_F(PanelFixture, TheFilePatternAndTheLastViewedFileChoose)
{
    auto d = makeDataset(2);
    addFile(d, QStringLiteral("p"), 1, QStringLiteral("a.png"), 1);
    addFile(d, QStringLiteral("n"), 1, QStringLiteral("b.h5"), 2, FileDBType::HDF5_NETCDF);
    auto options = fakeOptions();
    // The second alternative in the braces matches a.png, which then wins over the newer data
    // file.
    options.firstFilePattern = [] { return std::optional<QString>(QStringLiteral("{*.jpg, *.png}")); };
    make(d, options);
    EXPECT_EQ(shownKey(), QStringLiteral("p_1"));

    options.firstFilePattern = [] { return std::optional<QString>(); };
    // The last viewed file is named by its uuid. The earlier call to make received a copy of the
    // options, so they can be changed and used again.
    options.lastViewed = [](const QString&) { return std::optional<QString>(QStringLiteral("p")); };
    // Assigning in make would build the new panel before destroying the old one, and two panels
    // would exist for a moment.
    panel.reset();
    make(d, options);
    EXPECT_EQ(shownKey(), QStringLiteral("p_1"));
}

// The first file that a refresh brings is chosen and, unlike the choice at start, recorded as last viewed.
TEST_F(PanelFixture, AnEmptyDatasetWaitsForItsFirstFile)
{
    auto d = makeDataset(3);
    QStringList recorded;
    auto options = fakeOptions(&recorded);
    int refreshes = 0;
    datasets::DatasetRefresher::Steps steps;
    // Stands for a refresh that finds a file: it adds version 7 to the dataset it is handed, which
    // gives the key new_7.
    steps.local = [&refreshes](DatasetDBPtr own) -> QCoro::Task<> {
        ++refreshes;
        addFile(own, QStringLiteral("new"), 7, QStringLiteral("x.h5"), 5, FileDBType::HDF5_NETCDF);
        co_return;
    };
    steps.remote = [](DatasetDBPtr) -> QCoro::Task<> { co_return; };
    options.refresh = steps;
    auto& p = make(d, options);
    EXPECT_EQ(p.selectedFile(), nullptr);
    EXPECT_EQ(p.noFileMessage(), kNoFileMessage);
    // The task is run to its end, so the checks that follow need no waiting.
    sondrix::testing::runTask(p.refreshDatasetLocal());
    EXPECT_EQ(refreshes, 1);
    ASSERT_NE(p.selectedFile(), nullptr);
    EXPECT_EQ(shownKey(), QStringLiteral("new_7"));
    EXPECT_EQ(recorded, QStringList{QStringLiteral("new")});
    EXPECT_TRUE(d->files.empty()) << "the panel refreshes its own copy";
    EXPECT_EQ(opened.currentViewDataset()->dataset()->files.size(), 1u) << "the tab takes the newer view";
}

TEST_F(PanelFixture, HiddenFilesShowOnlyWhenAsked)
{
    auto d = makeDataset(4);
    addFile(d, QStringLiteral("v"), 1, QStringLiteral("v.txt"), 1);
    // The negative ranking is what makes this file hidden. It also brings up the button checked
    // below.
    addFile(d, QStringLiteral("h"), 1, QStringLiteral("h.txt"), 2, FileDBType::UNKNOWN, -1);
    auto& p = make(d, fakeOptions());
    EXPECT_FALSE(p.hiddenFilesButton()->isHidden());
    EXPECT_EQ(p.fileList()->entries().size(), 1u);
    p.toggleHiddenFiles();
    EXPECT_EQ(p.fileList()->entries().size(), 2u);
    EXPECT_EQ(p.hiddenFilesButton()->toolTip(), QStringLiteral("Hide hidden files"));
    // The choice is kept in the panel's state as well as in the list.
    EXPECT_TRUE(p.state().showHiddenFiles);
}

TEST_F(PanelFixture, GalleryShowsTheNewestVersionOfEachImageAndTogglesBack)
{
    auto d = makeDataset(1);
    addFile(d, QStringLiteral("p"), 1, QStringLiteral("a.png"), 1);
    addFile(d, QStringLiteral("p"), 2, QStringLiteral("a.png"), 2);
    addFile(d, QStringLiteral("q"), 1, QStringLiteral("B.JPG"), 3);
    addFile(d, QStringLiteral("n"), 1, QStringLiteral("c.h5"), 4, FileDBType::HDF5_NETCDF);
    auto& p = make(d, fakeOptions());
    EXPECT_EQ(shownKey(), QStringLiteral("n_1"));
    EXPECT_FALSE(p.galleryButton()->isHidden());
    EXPECT_EQ(p.galleryButton()->toolTip(), QStringLiteral("Gallery view (Cmd + G)"));

    ASSERT_TRUE(dispatchIntent(&p, HomeIntent::GalleryViewIntent));
    auto* gallery = p.findChild<viewers::ImageGallery*>();
    ASSERT_TRUE(gallery);
    // The test never shows the panel, so isVisible would be false for its children. Asking
    // relative to the panel tells which of the two would appear.
    EXPECT_TRUE(gallery->isVisibleTo(&p));
    EXPECT_FALSE(p.fileView()->isVisibleTo(&p));
    EXPECT_TRUE(p.state().isGalleryView);
    EXPECT_EQ(p.galleryButton()->toolTip(), QStringLiteral("Single file view (Cmd + G)"));

    // The gallery was entered by the intent and is left by the button. The file shown before is
    // still the selected one.
    p.galleryButton()->click();
    EXPECT_FALSE(p.state().isGalleryView);
    EXPECT_EQ(shownKey(), QStringLiteral("n_1"));
    EXPECT_TRUE(p.fileView()->isVisibleTo(&p));
}

TEST_F(PanelFixture, OneImageVersionGivesNoGallery)
{
    auto d = makeDataset(1);
    addFile(d, QStringLiteral("p"), 1, QStringLiteral("a.png"), 1);
    addFile(d, QStringLiteral("t"), 1, QStringLiteral("notes.txt"), 2);
    auto& p = make(d, fakeOptions());
    EXPECT_TRUE(p.galleryButton()->isHidden());
    // The button is hidden, but the method can still be called directly and has to refuse by
    // itself.
    p.switchToGalleryView();
    EXPECT_FALSE(p.state().isGalleryView);
    EXPECT_EQ(p.findChild<viewers::ImageGallery*>(), nullptr);
}

TEST_F(PanelFixture, DataFilesHaveTheMetadataSidePanelThatEscapeCloses)
{
    auto d = makeDataset(1);
    addFile(d, QStringLiteral("n"), 1, QStringLiteral("c.nc"), 2, FileDBType::HDF5_NETCDF);
    addFile(d, QStringLiteral("t"), 1, QStringLiteral("notes.txt"), 1);
    auto& p = make(d, fakeOptions());
    Hdf5SidePanel* side = p.sidePanel();
    ASSERT_EQ(shownKey(), QStringLiteral("n_1"));
    EXPECT_FALSE(side->isHidden());
    EXPECT_FALSE(side->isOpen());
    EXPECT_EQ(side->toggle()->toolTip(), QStringLiteral("Show HDF5 metadata"));

    side->toggle()->click();
    EXPECT_TRUE(side->isOpen());
    EXPECT_TRUE(side->toggle()->isChecked());
    EXPECT_EQ(side->toggle()->toolTip(), QStringLiteral("Hide HDF5 metadata"));
    // The key goes to the panel, not to the side panel, so closing works while the focus is on the
    // panel.
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(side->isOpen());

    p.selectNextFile();
    ASSERT_EQ(shownKey(), QStringLiteral("t_1"));
    EXPECT_TRUE(side->isHidden()) << "only data files have metadata";
}

TEST(Hdf5SidePanelWidth, DraggingTheHandleStaysWithinItsBounds)
{
    QWidget host;
    host.resize(1600, 600);
    Hdf5SidePanel side(&host);
    // One side panel goes through the steps in order, and dragging left widens it. The first step
    // gives 600, so it started at 500. After the stop at the minimum, 30 to the left gives 250, so
    // the minimum is 220 and the overshoot of the drag before is not carried along.
    const struct {
        double dx;
        double width;
    } steps[] = {{-100, 600}, {-5000, Hdf5SidePanel::kMaxWidth}, {5000, Hdf5SidePanel::kMinWidth}, {-30, 250}};
    for (const auto& step : steps) {
        side.dragHandle(step.dx);
        EXPECT_EQ(side.metadataWidth(), step.width) << step.dx;
    }
}

}  // namespace
}  // namespace sondrix::ui::opened::testing
