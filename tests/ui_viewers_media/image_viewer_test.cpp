// The single-image viewer: which formats decode, the decoding error in place of an image, fitting a large
// image, the row-by-row PNG decode of a part, the clipboard item and its caption.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <png.h>

#include "core/globals.h"
#include "support/app_log.h"
#include "support/run_task.h"
#include "ui/viewers/image/image_viewer.h"
#include "ui/viewers/image/png_stream.h"
#include "ui_viewers_media/media_fixtures.h"

namespace sondrix::ui::viewers::testing {
namespace {

using sondrix::testing::waitUntil;

// The unit is picked from the raw count before rounding: 1048575 is below 1024 * 1024, so it stays
// in KB, and 1023.999 then rounds to "1024.00 KB" instead of moving up to "1.00 MB". Below 1024
// the count is printed whole, with no decimals.
TEST(FormatBytes, StepsOf1024WithTwoDecimals)
{
    // The last value is 5 * 2^30, which does not fit 32 bits, so the byte counts have to stay
    // qint64 on their way into the formatter.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},
        {1024, "1.00 KB"},    {1536, "1.50 KB"},       {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {5368709120, "5.00 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
    }
}

// Views are locals of the test bodies, so they are destroyed before the fixture removes its
// folder. The dataset is shared with every view a test opens, and a test that needs dataset fields
// on the clipboard sets them on this object.
class ImageViewerTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Shows a viewer and runs events until it reports itself decoded. That state also covers
    // failure: the undecodable files come through here too and carry their reason in errorText().
    // The wait is an EXPECT because an ASSERT cannot be used in a function that returns a value,
    // so after a timeout the test goes on with the view as it is.
    std::unique_ptr<ImageViewer> open(const QString& file, QSize size = {400, 300})
    {
        auto view = std::make_unique<ImageViewer>(file, dataset, localVersion(QFileInfo(file).fileName(), file));
        view->resize(size);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->isDecoded(); }));
        return view;
    }

    QTemporaryDir dir;
    browser::DatasetDBPtr dataset = std::make_shared<browser::DatasetDB>();
};

TEST_F(ImageViewerTest, DecodesEveryFormatWithAPluginAtFullSize)
{
    // tiff, webp and wbmp come from the image-formats plugins; the rest from Qt itself.
    const char* formats[] = {"png", "jpg", "bmp", "ico", "tiff", "webp", "wbmp"};
    for (const char* format : formats) {
        // The format name serves as both suffix and encoder, so the image library must be able to
        // write the format as well as read it. The checks below compare sizes and not pixels,
        // which lets lossy jpg and two-colour wbmp share the loop with the exact formats.
        const QString file = writeImage(path("sample.") + QString::fromLatin1(format), {64, 48}, format);
        const auto view = open(file);
        EXPECT_TRUE(view->errorText().isEmpty()) << format << ": " << view->errorText().toStdString();
        EXPECT_EQ(view->imageWidget()->image().size(), QSize(64, 48)) << format;
    }
    // Qt writes no GIF: a one-pixel file by hand.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    const auto view = open(writeBytes(path("pixel.gif"), gif));
    EXPECT_EQ(view->imageWidget()->image().size(), QSize(1, 1));
}

TEST_F(ImageViewerTest, UndecodableFilesShowTheReasonAndLogOneError)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"camera.raw", QByteArray(4096, '\x11')},            // no decoder exists for raw
        {"broken.png", QByteArray("not a picture at all")},  // a known format, bad content
    };
    for (const auto& [name, bytes] : cases) {
        // The log is shared by both cases, so its length before opening marks where this case's
        // own text begins.
        const QString before = sondrix::testing::appLogText();
        const auto view = open(writeBytes(path(name), bytes));
        EXPECT_TRUE(view->imageWidget()->image().isNull()) << name;
        EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("Could not decode this image: "))) << name;
        // An equality between two conditions: the "no decoder" reason must appear for camera.raw
        // and must be absent for broken.png, whose format is known and whose content is what
        // fails.
        EXPECT_EQ(view->errorText().contains(QStringLiteral("no decoder for \"raw\" images")),
                  QFileInfo(QString::fromLatin1(name)).suffix() == u"raw")
            << view->errorText().toStdString();
        // The log text is waited for separately, because it may show up later than the decoded
        // state that open() waits for.
        EXPECT_TRUE(waitUntil([&] { return sondrix::testing::appLogText().size() > before.size(); }));
        const QString added = sondrix::testing::appLogText().mid(before.size());
        EXPECT_EQ(added.count(QStringLiteral("Error loading image: ")), 1) << name;
    }
}

TEST_F(ImageViewerTest, ALargeImageIsScaledDownToFitASmallOneKeepsItsSize)
{
    // 1600 x 800 in a 400 x 300 view is limited by its width: a factor of 0.25 gives at most 400 x
    // 200. The ratio has a tolerance because sizes are whole pixels; 400 x 199, for example, is
    // already 2.01.
    const auto large = open(writeImage(path("large.png"), {1600, 800}, "png"), {400, 300});
    EXPECT_LE(large->imageWidget()->width(), 400);
    EXPECT_NEAR(large->imageWidget()->width() / double(large->imageWidget()->height()), 2.0, 0.02);
    // 50 x 40 fits in both directions, and fitting must not enlarge it. The zoom set afterwards
    // counts from the image's own pixels, so 2.0 gives 100 x 80.
    const auto small = open(writeImage(path("small.png"), {50, 40}, "png"), {400, 300});
    EXPECT_EQ(small->imageWidget()->size(), QSize(50, 40));
    small->setZoom(2.0);
    EXPECT_EQ(small->imageWidget()->size(), QSize(100, 80));
}

// A `side` x `side` RGB PNG written row by row (the test never holds the whole image): left half red,
// right half blue, the bottom quarter green.
QString writeHugePng(const QString& file, int side)
{
    std::FILE* out = std::fopen(QFile::encodeName(file).constData(), "wb");
    EXPECT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Identical rows filter to zeros, which compress in no time.
    png_set_filter(png, 0, PNG_FILTER_UP);
    // Filter and compression level have to be set before the first row is written. With the "up"
    // filter a row is stored as its difference from the row above, so non-zero bytes remain just
    // in the first row and where the colours change to green.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Two rows of 3 bytes a pixel are all the pixel data kept in memory: 60000 bytes each for a
    // side of 20000, where the whole picture would take 1.2 GB.
    std::vector<png_byte> top(static_cast<std::size_t>(side) * 3, 0);
    std::vector<png_byte> bottom(static_cast<std::size_t>(side) * 3, 0);
    for (int x = 0; x < side; ++x) {
        // Offset 0 is the red byte of a pixel and offset 2 the blue one. The other bytes keep
        // their initial zero, so the colours are pure and can be compared exactly after scaling.
        top[static_cast<std::size_t>(x) * 3 + (x < side / 2 ? 0 : 2)] = 255;
        bottom[static_cast<std::size_t>(x) * 3 + 1] = 255;
    }
    for (int y = 0; y < side; ++y) {
        // For a side of 9000, rows 0 to 6749 are red and blue and rows 6750 to 8999 are green.
        png_write_row(png, y < side * 3 / 4 ? top.data() : bottom.data());
    }
    // This writes the end of the PNG through `out`, so the file may be closed only afterwards; a
    // viewer opened earlier would find an incomplete file.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return file;
}

TEST_F(ImageViewerTest, HugeImagesOpenScaledWithinTheDecodeBudget)
{
    // 81 and 400 million pixels: at 4 bytes a pixel, 324 MB and 1.6 GB when fully unpacked. The
    // second round overwrites the file of the first, whose view is gone by then.
    for (const int side : {9000, 20000}) {
        const QString file = writeHugePng(path("huge.png"), side);
        auto view = std::make_unique<ImageViewer>(file, dataset, localVersion(QStringLiteral("huge.png"), file));
        view->resize(400, 300);
        view->show();
        // This takes the place of open() because decoding files of this size needs a longer wait,
        // and a timeout has to end the test before the image is examined.
        ASSERT_TRUE(waitUntil([&] { return view->isDecoded(); }, std::chrono::seconds(120))) << side;
        EXPECT_TRUE(view->errorText().isEmpty()) << side << ": " << view->errorText().toStdString();
        const QImage& image = view->imageWidget()->image();
        // The width is widened before multiplying, since the pixel count of a large image can
        // exceed a 32-bit int.
        EXPECT_LE(qint64(image.width()) * image.height(), imageDecodeBudget()) << side;
        // The decoded image must stay wider than the view, so it has been reduced to suit the
        // budget and not merely to the 400 pixels on screen.
        EXPECT_GT(image.width(), 400) << side;
        EXPECT_EQ(view->imageWidget()->fullSize(), QSize(side, side));
        // Scaled, but the picture itself: red left, blue right, green at the bottom.
        EXPECT_EQ(image.pixelColor(image.width() / 4, image.height() / 4), QColor(255, 0, 0)) << side;
        // The samples at a quarter and three quarters of the width lie far from the colour
        // borders, where averaging could mix two colours. The middle column used next is fine
        // because the bottom quarter is green across the full width.
        EXPECT_EQ(image.pixelColor(image.width() * 3 / 4, image.height() / 4), QColor(0, 0, 255)) << side;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 2), QColor(0, 255, 0)) << side;
        // Fitted into the view.
        EXPECT_LE(view->imageWidget()->width(), 400) << side;
    }
}

TEST_F(ImageViewerTest, APngPartIsAveragedDownToTheTargetRowByRow)
{
    // 4 x 4 pixels whose red is 16 times the pixel's index in reading order.
    QImage source(4, 4, QImage::Format_RGBA8888);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            source.setPixelColor(x, y, QColor(16 * (y * 4 + x), 0, 0));
        }
    }
    const QString file = path("grid.png");
    ASSERT_TRUE(source.save(file, "PNG"));
    ASSERT_TRUE(isStreamablePng(file));
    // `region` is in source pixels, `target` is the largest size wanted and `size` is what must
    // come back, which is smaller when the region holds fewer pixels than the target.
    struct Case {
        QRect region;
        QSize target;
        QSize size;
        std::vector<int> reds;  // row by row
    };
    // Top left of the first case: pixels 0, 1, 4 and 5 average 2.5, times 16 is 40. In the second,
    // the first output pixel takes columns 0 and 1 (average 6.5, so 104) and columns 2 and 3 get
    // one each (128 and 144). In the last, the region is cut to pixels 10, 11, 14 and 15, which
    // come back unscaled.
    const Case cases[] = {
        {{0, 0, 4, 4}, {2, 2}, {2, 2}, {40, 72, 168, 200}},
        {{0, 0, 4, 4}, {3, 1}, {3, 1}, {104, 128, 144}},  // columns of unequal share
        {{1, 1, 2, 2}, {1, 1}, {1, 1}, {120}},
        {{2, 2, 10, 10}, {8, 8}, {2, 2}, {160, 176, 224, 240}},  // cut to the image, never enlarged
    };
    for (const Case& c : cases) {
        QString error;
        const QImage out = decodePngRegion(file, c.region, c.target, &error);
        // This must stop the test on a wrong size: a null image has width 0, and the pixel loop
        // below divides by the width.
        ASSERT_EQ(out.size(), c.size) << error.toStdString();
        for (int i = 0; i < static_cast<int>(c.reds.size()); ++i) {
            const QColor pixel = out.pixelColor(i % out.width(), i / out.width());
            EXPECT_EQ(pixel.red(), c.reds[static_cast<std::size_t>(i)]) << c.target.width() << " pixel " << i;
            EXPECT_EQ(pixel.alpha(), 255);
        }
    }
    QString error;
    // A region wholly outside the 4 x 4 image leaves nothing after cutting, so the result is a
    // null image with a reason. A missing file gives a null image as well, but with a different
    // text in the same string.
    EXPECT_TRUE(decodePngRegion(file, {10, 10, 2, 2}, {1, 1}, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("the image part cannot be read row by row"));
    EXPECT_TRUE(decodePngRegion(path("missing.png"), {0, 0, 1, 1}, {1, 1}, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("cannot open the file"));
}

TEST_F(ImageViewerTest, ZoomingIntoAScaledImageDecodesThePartInSightSharply)
{
    const QString file = writeHugePng(path("huge.png"), 9000);
    const auto view = open(file);
    ASSERT_TRUE(view->errorText().isEmpty());
    // At 1:1 the scaled decode holds too few pixels: the part in sight comes again at the file's own detail.
    view->setZoom(1.0);
    // setZoom() returns before the detail exists; it is decoded in the background and the scaled
    // image stands in until then.
    ASSERT_TRUE(waitUntil([&] { return !view->imageWidget()->detail().isNull(); }, std::chrono::seconds(60)));
    const QImage& detail = view->imageWidget()->detail();
    // At 1:1 the detail covers about as many file pixels as the view shows. The 2 extra allow for
    // pixels cut at both edges, and the lower bound leaves room for what the view does not give to
    // the image.
    EXPECT_LE(detail.width(), 400 + 2);
    EXPECT_GE(detail.width(), 300);
    // Red fills the left 4500 columns and the top 6750 rows, so the first pixel of the detail is
    // red whether the view sits at the top left corner or at the middle of the image.
    EXPECT_EQ(detail.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(ClipboardCaption, LinkAndFileNameThenDescriptionThenAttributesAllEscaped)
{
    browser::DatasetDB dataset;
    dataset.uuid = QStringLiteral("ab-cd-ef");
    browser::FileDB file;
    file.filename = QStringLiteral("a<b>.png");
    // The link drops the dashes of the uuid, and the caption shows the same shortened form as its
    // text. The expected captions are built from this link, so they hold for any host configured.
    const QString link = core::datasetWebLink(dataset.uuid);
    ASSERT_TRUE(link.endsWith(QStringLiteral("/dataset/abcdef")));
    EXPECT_EQ(clipboardCaption(dataset, file),
              QStringLiteral("<a href=\"") + link + QStringLiteral("\">abcdef</a>  ||  a&lt;b&gt;.png"));

    dataset.description = QStringLiteral("<script>x</script>");
    // Attributes must appear in the order they were set: "t" precedes "b&" although sorting would
    // swap them.
    dataset.attributes.set(QStringLiteral("t"), QStringLiteral("4 K"));
    dataset.attributes.set(QStringLiteral("b&"), QStringLiteral("on"));
    EXPECT_EQ(clipboardCaption(dataset, file),
              QStringLiteral("<a href=\"") + link +
                  QStringLiteral("\">abcdef</a>  ||  a&lt;b&gt;.png<br/>&lt;script&gt;x&lt;/script&gt;"
                                 "<br/>t: 4 K  ||  b&amp;: on"));
    // An empty description has to take its line break with it, or the attributes would follow two
    // breaks in a row.
    dataset.description = QString();
    EXPECT_FALSE(clipboardCaption(dataset, file).contains(QStringLiteral("<br/><br/>")));
}

TEST_F(ImageViewerTest, CopyPutsHtmlPngAndThePathOnTheClipboard)
{
    dataset->uuid = QStringLiteral("12-34");
    dataset->description = QStringLiteral("cool down");
    const QString file = writeImage(path("copy.png"), {40, 30}, "png");
    const auto view = open(file);
    const std::pair<bool, bool> cases[] = {{false, true}, {true, false}};  // onlyImage, caption expected
    for (const auto& [onlyImage, withCaption] : cases) {
        // Without clearing, the second round could pass on what the first one left behind.
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(view->imageWidget()->copyToClipboard(onlyImage));
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->text(), QFileInfo(file).absoluteFilePath());
        const QString html = mime->html();
        EXPECT_TRUE(html.contains(QStringLiteral("data:image/png;base64,iVBOR"))) << onlyImage;
        EXPECT_EQ(html.contains(QStringLiteral("cool down")), withCaption) << onlyImage;
        // The image-only form must leave out the caption and the height attribute together, while
        // the embedded PNG and the path are expected in both forms.
        EXPECT_EQ(html.contains(QStringLiteral("height=360")), withCaption) << onlyImage;
        // Rendered at a pixel ratio of 2.
        const QImage copied = qvariant_cast<QImage>(mime->imageData());
        EXPECT_EQ(copied.size(), QSize(80, 60));
    }
}

}  // namespace
}  // namespace sondrix::ui::viewers::testing
