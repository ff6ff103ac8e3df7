// The bundled fonts load from the resources, names and code points reach their glyphs, and an icon paints
// its glyph in the theme's icon colour (read when it paints) or its own, at any size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include "core/license_registry.h"
#include "core/theme.h"
#include "icons/icon_fonts.h"
#include "icons/icon_provider.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::icons {
namespace {

// What the tests compare of a painted image. Without a pixel of at least half coverage the count
// stays 0 and the bounds stay a null rectangle, while the colour still comes from the pixel with
// the highest alpha.
struct Ink {
    int pixels = 0;  // pixels the glyph covers at least half
    QColor darkest;  // the colour of its most covered pixel
    QRect bounds;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    // Below the lowest alpha, so the first pixel sets the colour even when it is fully
    // transparent. Later pixels need a strictly higher alpha to replace it, so among equals the
    // first in row order stays.
    int best = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 128) {
                ++ink.pixels;
                // Uniting a null rectangle with another gives the other, so the first counted
                // pixel starts the bounds without a special case.
                ink.bounds |= QRect(x, y, 1, 1);
            }
            if (c.alpha() > best) {
                best = c.alpha();
                ink.darkest = c;
            }
        }
    }
    return ink;
}

Ink inkOf(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    // The ratio 1.0 keeps one image pixel per unit of size on a high-density screen too, so counts
    // and bounds can be compared with the size directly.
    return inkOf(icon.pixmap(QSize(size, size), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32));
}

class IconProviderTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The palette belongs to the whole application, so a test that sets one would otherwise
        // change what later tests paint.
        saved_ = QGuiApplication::palette();
    }
    void TearDown() override
    {
        QGuiApplication::setPalette(saved_);
        TempHomeTest::TearDown();
    }
    QPalette saved_;
};

TEST_F(IconProviderTest, BothFontsLoadOnceUnderTheirFamilies)
{
    const IconFonts& fonts = IconFonts::instance();
    EXPECT_EQ(fonts.family(IconFontId::materialIcons), QStringLiteral("Material Icons"));
    EXPECT_EQ(fonts.family(IconFontId::materialDesignIcons), QStringLiteral("Material Design Icons"));
    EXPECT_EQ(&IconFonts::instance(), &fonts);
}

TEST_F(IconProviderTest, NamesAndCodePointsReachDistinctGlyphs)
{
    const struct {
        const char* what;
        IconGlyph glyph;
    } cases[] = {
        {"logout", materialGlyph(QStringLiteral("logout"))},
        {"brightness_6", materialGlyph(QStringLiteral("brightness_6"))},
        {"more_vert", materialGlyph(QStringLiteral("more_vert"))},
        {"person", materialGlyph(QStringLiteral("person"))},
        {"visibility_off", materialGlyph(QStringLiteral("visibility_off"))},
        {"U+F0129", mdiGlyph(0xF0129)},
        {"U+F147D", mdiGlyph(0xF147D)},
    };
    EXPECT_EQ(materialGlyph(QStringLiteral("logout")).codePoint, 0xE9BAu);
    std::vector<QImage> seen;
    for (const auto& c : cases) {
        const QImage image = IconProvider::icon(c.glyph, QColor(Qt::black))
                                 .pixmap(QSize(48, 48), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const Ink ink = inkOf(image);
        // A real glyph: some ink, well inside the box, neither a blank nor a filled square.
        EXPECT_GT(ink.pixels, 48 * 48 / 20) << c.what;
        // With 48 * 48 = 2304 pixels the ink has to lie between 115 (2304 / 20, rounded down) and
        // 1728, both excluded.
        EXPECT_LT(ink.pixels, 48 * 48 * 3 / 4) << c.what;
        EXPECT_TRUE(QRect(0, 0, 48, 48).contains(ink.bounds)) << c.what;
        for (const QImage& other : seen) {
            EXPECT_NE(image, other) << c.what;
        }
        seen.push_back(image);
    }
}

TEST_F(IconProviderTest, AnUnknownNameShowsAQuestionMark)
{
    EXPECT_EQ(materialGlyph(QStringLiteral("no_such_icon")), materialGlyph(QStringLiteral("question_mark")));
    EXPECT_EQ(materialGlyph(QStringLiteral("no_such_icon")).font, IconFontId::materialIcons);
    EXPECT_GT(inkOf(IconProvider::named(QStringLiteral("no_such_icon")), 24).pixels, 0);
}

TEST_F(IconProviderTest, AnIconFollowsTheThemeColourWhenItPaintsAndKeepsItsOwnColour)
{
    // Both icons are made once, before the loop sets a palette. Making them inside it would also
    // pass for an icon that fixes its colour on creation.
    const QIcon themed = IconProvider::named(QStringLiteral("logout"));
    const QIcon red = IconProvider::named(QStringLiteral("logout"), QColor(Qt::red));
    for (bool dark : {true, false}) {
        const core::Theme theme = core::buildTheme(dark);
        QGuiApplication::setPalette(theme.palette);
        const Ink ink = inkOf(themed, 24);
        // The most covered pixel is read because edge pixels are blended; rgb() leaves the alpha
        // out of the comparison.
        EXPECT_EQ(ink.darkest.rgb(), theme.icon.rgb()) << dark;
        EXPECT_EQ(inkOf(red, 24).darkest.rgb(), QColor(Qt::red).rgb()) << dark;
        // Disabled: the palette's faded colour, lighter ink than the normal one.
        const Ink disabled = inkOf(themed, 24, QIcon::Disabled);
        EXPECT_LT(disabled.darkest.alpha(), ink.darkest.alpha()) << dark;
    }
    // If both themes had the same icon colour, the loop above could not tell a followed colour
    // from a stored one.
    EXPECT_NE(core::buildTheme(true).icon.rgb(), core::buildTheme(false).icon.rgb());
}

TEST_F(IconProviderTest, TheGlyphScalesWithTheSizeAskedFor)
{
    const QIcon icon = IconProvider::numbered(0xF0129, QColor(Qt::black));
    // Starting at 0 makes the smallest size show some ink as well; from there each size needs
    // strictly more than the one before.
    int previous = 0;
    for (int size : {12, 18, 24, 48, 96}) {
        const Ink ink = inkOf(icon, size);
        EXPECT_GT(ink.pixels, previous) << size;
        // Centred: the ink's middle is within a tenth of the box of the box's middle.
        EXPECT_LE(std::abs(ink.bounds.center().x() - size / 2), size / 10 + 1) << size;
        // The allowance uses integer division: 2 pixels at size 12, 3 at 24 and 10 at 96. The
        // added 1 absorbs the rounding of the two centres.
        EXPECT_LE(std::abs(ink.bounds.center().y() - size / 2), size / 10 + 1) << size;
        previous = ink.pixels;
    }
}

TEST_F(IconProviderTest, TheFontLicencesJoinTheLicenceList)
{
    // The registry is shared by the process, so it is emptied first; otherwise entries registered
    // elsewhere would upset the count and the positions checked below.
    core::LicenseRegistry::resetForTests();
    IconFonts::registerLicenses();
    const auto entries = core::LicenseRegistry::collect();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].packages, QStringList{QStringLiteral("Material Icons")});
    EXPECT_EQ(entries[1].packages, QStringList{QStringLiteral("Material Design Icons")});
    EXPECT_TRUE(entries[0].text.contains(QLatin1String("Apache License")));
    EXPECT_TRUE(entries[1].text.contains(QLatin1String("Pictogrammers Free License")));
    core::LicenseRegistry::resetForTests();
}

}  // namespace
}  // namespace sondrix::icons
