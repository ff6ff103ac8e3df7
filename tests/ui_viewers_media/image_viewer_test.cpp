// The single-image viewer: which formats decode, the decoding error in place of an image, fitting a large
// image, the clipboard item and its caption.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/globals.h"
#include "support/app_log.h"
#include "support/run_task.h"
#include "ui/viewers/image/image_viewer.h"
#include "ui_viewers_media/media_fixtures.h"

namespace sondrix::ui::viewers::testing {
namespace {

using sondrix::testing::waitUntil;

TEST(FormatBytes, StepsOf1024WithTwoDecimals)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},
        {1024, "1.00 KB"},    {1536, "1.50 KB"},       {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {5368709120, "5.00 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
    }
}

class ImageViewerTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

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
        const QString before = sondrix::testing::appLogText();
        const auto view = open(writeBytes(path(name), bytes));
        EXPECT_TRUE(view->imageWidget()->image().isNull()) << name;
        EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("Could not decode this image: "))) << name;
        EXPECT_EQ(view->errorText().contains(QStringLiteral("no decoder for \"raw\" images")),
                  QFileInfo(QString::fromLatin1(name)).suffix() == u"raw")
            << view->errorText().toStdString();
        EXPECT_TRUE(waitUntil([&] { return sondrix::testing::appLogText().size() > before.size(); }));
        const QString added = sondrix::testing::appLogText().mid(before.size());
        EXPECT_EQ(added.count(QStringLiteral("Error loading image: ")), 1) << name;
    }
}

TEST_F(ImageViewerTest, ALargeImageIsScaledDownToFitASmallOneKeepsItsSize)
{
    const auto large = open(writeImage(path("large.png"), {1600, 800}, "png"), {400, 300});
    EXPECT_LE(large->imageWidget()->width(), 400);
    EXPECT_NEAR(large->imageWidget()->width() / double(large->imageWidget()->height()), 2.0, 0.02);
    const auto small = open(writeImage(path("small.png"), {50, 40}, "png"), {400, 300});
    EXPECT_EQ(small->imageWidget()->size(), QSize(50, 40));
    small->setZoom(2.0);
    EXPECT_EQ(small->imageWidget()->size(), QSize(100, 80));
}

TEST(ClipboardCaption, LinkAndFileNameThenDescriptionThenAttributesAllEscaped)
{
    browser::DatasetDB dataset;
    dataset.uuid = QStringLiteral("ab-cd-ef");
    browser::FileDB file;
    file.filename = QStringLiteral("a<b>.png");
    const QString link = core::datasetWebLink(dataset.uuid);
    ASSERT_TRUE(link.endsWith(QStringLiteral("/dataset/abcdef")));
    EXPECT_EQ(clipboardCaption(dataset, file),
              QStringLiteral("<a href=\"") + link + QStringLiteral("\">abcdef</a>  ||  a&lt;b&gt;.png"));

    dataset.description = QStringLiteral("<script>x</script>");
    dataset.attributes.set(QStringLiteral("t"), QStringLiteral("4 K"));
    dataset.attributes.set(QStringLiteral("b&"), QStringLiteral("on"));
    EXPECT_EQ(clipboardCaption(dataset, file),
              QStringLiteral("<a href=\"") + link +
                  QStringLiteral("\">abcdef</a>  ||  a&lt;b&gt;.png<br/>&lt;script&gt;x&lt;/script&gt;"
                                 "<br/>t: 4 K  ||  b&amp;: on"));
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
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(view->imageWidget()->copyToClipboard(onlyImage));
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->text(), QFileInfo(file).absoluteFilePath());
        const QString html = mime->html();
        EXPECT_TRUE(html.contains(QStringLiteral("data:image/png;base64,iVBOR"))) << onlyImage;
        EXPECT_EQ(html.contains(QStringLiteral("cool down")), withCaption) << onlyImage;
        EXPECT_EQ(html.contains(QStringLiteral("height=360")), withCaption) << onlyImage;
        // Rendered at a pixel ratio of 2.
        const QImage copied = qvariant_cast<QImage>(mime->imageData());
        EXPECT_EQ(copied.size(), QSize(80, 60));
    }
}

}  // namespace
}  // namespace sondrix::ui::viewers::testing
