/*
 * Checks the three helpers behind a clipboard export: fitting a pixel size into a display box,
 * building the HTML text around a base64 PNG, and choosing the path of the image file. The first
 * two are pure functions of their arguments, while the path has to stay the same between calls.
 */
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "plotlib/plot_environment/clipboard_export.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;

TEST(ClipboardExport, DisplaySize)
{
    struct Case {
        QSizeF pixels;
        QSizeF display;
    };
    // The results fit a box of 650 by 360 with the aspect ratio kept. 1000x600 at width 650 would
    // be 390 high, so the height limits it to 600x360. A zero width gives a default QSizeF, which
    // is invalid.
    const Case cases[] = {
        {{1000, 600}, {600, 360}},
        {{2000, 500}, {650, 162.5}},
        {{650, 360}, {650, 360}},
        {{0, 100}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertToSuitableSize(c.pixels), c.display) << c.pixels.width() << "x" << c.pixels.height();
    }
}

TEST(ClipboardExport, HtmlText)
{
    const QString html = clipboardHtml(u"<a href=\"x\">Run 7</a>"_s, u"https://web.example/dataset/abc"_s,
                                       u"iVBORw0KGgo="_s, {650, 162.5});
    // The text is compared byte for byte. The height 162.5 appears as 162, not 163.
    const QString expected =
        u"<html>\n"
        "  <head>\n"
        "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "  </head>\n"
        "\n"
        "  <body style='font-family:Calibri;font-size:14.0pt'>\n"
        "  <p style='margin-top:0in;font-family:Calibri;font-size:11.0pt'><a href=\"x\">Run 7</a><br/></p>\n"
        "  <p style='margin-top:2in'>\n"
        "  <a href=\"https://web.example/dataset/abc\">\n"
        "  <img src=\"data:image/png;base64,iVBORw0KGgo=\" width=\"650\" height=\"162\" "
        "style=\"max-width:100%;height:auto;\"></a></p>\n"
        "\n"
        "  </body>\n"
        "</html>\n"_s;
    EXPECT_EQ(html, expected);
}

TEST(ClipboardExport, ImageFileLivesInAPrivateFolder)
{
    const QString path = clipboardImagePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), u"image.png"_s);
    EXPECT_NE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());
    EXPECT_EQ(clipboardImagePath(), path);  // one folder for the run
}

}  // namespace
}  // namespace sondrix::plotlib
