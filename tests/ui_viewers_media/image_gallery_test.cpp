// The gallery: columns from the tile width, tiles only for the rows in view, each decoded at its shown
// size, the tile states and the selection.
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/globals.h"
#include "support/app_log.h"
#include "support/run_task.h"
#include "ui/viewers/image/image_gallery_viewer.h"
#include "ui_viewers_media/media_fixtures.h"

namespace sondrix::ui::viewers::testing {
namespace {

using sondrix::testing::waitUntil;

TEST(GalleryColumns, WindowWidthOverTileWidthRoundedDownAtLeastOne)
{
    // 1199 over 400 is 2.99 and gives 2. Widths below one tile, even 0, still give one column, so
    // the count can be divided by.
    const std::tuple<int, double, int> cases[] = {
        {1000, 400.0, 2}, {1000, 600.0, 1}, {300, 400.0, 1}, {0, 150.0, 1}, {1200, 400.0, 3}, {1199, 400.0, 2},
    };
    for (const auto& [width, tile, columns] : cases) {
        EXPECT_EQ(galleryColumns(width, tile), columns) << width << " / " << tile;
    }
    // One gap lies between two columns: (1000 - 10) / 2 = 495.
    EXPECT_DOUBLE_EQ(galleryTileSide(1000, 2, 10), 495.0);
}

class ImageGalleryTest : public ::testing::Test {
protected:
    // All entries share one 1200 by 900 picture and differ only in name, "image 0" upwards, so
    // tests tell tiles apart by the name.
    browser::FileList images(int count)
    {
        const QString file = writeImage(dir.filePath(QStringLiteral("tile.png")), {1200, 900}, "png");
        browser::FileList files;
        for (int i = 0; i < count; ++i) {
            files.push_back(localVersion(QStringLiteral("image %1").arg(i), file));
        }
        return files;
    }

    // True once no tile is loading or decoding, whether it succeeded or failed. An empty list does
    // not count: all_of is true for it, and a wait would end before the first tile exists.
    static bool allSettled(const ImageGallery& gallery)
    {
        const auto tiles = gallery.tiles();
        return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](ImageGalleryItem* t) {
            return t->state() != ImageGalleryItem::State::loading && t->state() != ImageGalleryItem::State::decoding;
        });
    }

    QTemporaryDir dir;
};

TEST_F(ImageGalleryTest, AnEmptyListShowsTheTextWithoutTheWidthControl)
{
    // With nothing to show there are no tiles to settle, so the label is checked without a wait.
    ImageGallery gallery({}, {});
    gallery.resize(600, 400);
    gallery.show();
    const auto* text = gallery.findChild<QLabel*>(QStringLiteral("noImages"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("No images available."));
    EXPECT_EQ(gallery.findChild<QSlider*>(), nullptr);
}

TEST_F(ImageGalleryTest, OnlyTheRowsInViewHaveTilesDecodedAtTheirShownSize)
{
    // This setting is shared by the process, so the test sets the value it needs instead of
    // relying on what ran before.
    core::galleryImageFitContainNotifier().setValue(true);
    ImageGallery gallery(images(60), {});
    gallery.resize(830, 500);
    gallery.show();
    ASSERT_TRUE(waitUntil([&] { return allSettled(gallery); }));
    // At the starting tile width of 400, a window of 830 has room for two columns.
    EXPECT_EQ(gallery.columns(), 2);
    const auto first = gallery.tiles();
    // Rows of about 410 px in a 500-px view: two rows, four tiles, out of thirty rows.
    EXPECT_EQ(first.size(), 4);
    for (ImageGalleryItem* tile : first) {
        EXPECT_EQ(tile->state(), ImageGalleryItem::State::shown);
        const QSize decoded = tile->image().size();
        // The tile's width is converted to device pixels and rounded up, so the limit also holds
        // on scaled screens. The next check, below the picture's own 1200, shows that it was
        // really scaled down.
        EXPECT_LE(decoded.width(), qCeil(tile->width() * tile->devicePixelRatioF()));
        EXPECT_LT(decoded.width(), 1200);
    }
    // Scrolled to the end: the first rows' tiles are gone, the last ones exist.
    gallery.scrollArea()->verticalScrollBar()->setValue(gallery.scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return allSettled(gallery); }));
    const auto last = gallery.tiles();
    EXPECT_LE(last.size(), 4);
    // Tiles come in list order and names count from 0, so the last of 60 is "image 59".
    EXPECT_EQ(last.back()->file()->name, QStringLiteral("image 59"));
}

TEST_F(ImageGalleryTest, TheSliderSetsTheTileWidthAndTheLabel)
{
    ImageGallery gallery(images(6), {});
    gallery.resize(1000, 600);
    gallery.show();
    EXPECT_EQ(gallery.tileWidth(), 400.0);
    auto* label = gallery.findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(label, nullptr);
    QStringList texts;
    // The texts of all labels are gathered, so the check does not depend on which label holds the
    // width or where it sits.
    for (auto* l : gallery.findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("width: 400.0 px")));
    // Setting the slider takes effect within the call, so the new width and columns are read at
    // once.
    gallery.widthSlider()->setValue(150);
    EXPECT_EQ(gallery.tileWidth(), 150.0);
    // The columns come from the viewport's width, which can be less than the window's 1000.
    EXPECT_EQ(gallery.columns(), galleryColumns(gallery.scrollArea()->viewport()->width(), 150.0));
    texts.clear();
    for (auto* l : gallery.findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("width: 150.0 px")));
}

TEST_F(ImageGalleryTest, TileStatesAndSelection)
{
    auto good = images(1).front();
    good->collected = rest::UtcDateTime::fromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime));
    // The two bad tiles fail at different steps: this one has no local file and ends as failed,
    // while junk.png has a file whose bytes are no picture and ends as undecodable.
    const auto missing = localVersion(QStringLiteral("never fetched"), std::nullopt);
    const auto junk = localVersion(QStringLiteral("junk.png"),
                                   writeBytes(dir.filePath(QStringLiteral("junk.png")), QByteArray("xyz")));
    // Declared before the gallery, whose callback writes to it by reference.
    std::shared_ptr<browser::FileDB> picked;
    const QString before = sondrix::testing::appLogText();
    ImageGallery gallery({good, missing, junk}, [&](std::shared_ptr<browser::FileDB> f) { picked = std::move(f); });
    // 1300 over 400 gives three columns, so all three tiles share the first row and are in view;
    // tiles outside the view would not exist.
    gallery.resize(1300, 500);
    gallery.show();
    ASSERT_TRUE(waitUntil([&] { return allSettled(gallery); }));
    const auto tiles = gallery.tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->state(), ImageGalleryItem::State::shown);
    EXPECT_EQ(tiles[1]->state(), ImageGalleryItem::State::failed);
    EXPECT_EQ(tiles[2]->state(), ImageGalleryItem::State::undecodable);
    EXPECT_TRUE(sondrix::testing::appLogText()
                    .mid(before.size())
                    .contains(QStringLiteral("Error loading image: Failed to load image: ")));
    // The name comes first, then the weekday and the date as day, month, year: 5 March 2024 was a
    // Tuesday.
    EXPECT_EQ(tiles[0]->hoverText(), QStringLiteral("image 0\nTue, 05-03-2024"));

    QTest::mouseClick(tiles[0], Qt::LeftButton);
    // Pointers are compared, so the callback must hand over the very same object, not an equal
    // copy.
    EXPECT_EQ(picked, good);
}

}  // namespace
}  // namespace sondrix::ui::viewers::testing
