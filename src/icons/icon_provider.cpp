/*
 * Turns a glyph into a QIcon whose engine draws it as text from an icon font. QIcon calls the
 * engine's paint() or pixmap(); both settle the colour for the mode first and end in
 * IconProvider::paint, which asks IconFonts for the font. Pixmaps are kept in Qt's global
 * QPixmapCache, whereas a direct paint() draws afresh each time.
 */
#include "icons/icon_provider.h"

#include <cmath>

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

#include "core/app_logger.h"
#include "core/theme.h"

namespace sondrix::icons {

namespace {

class GlyphIconEngine final : public QIconEngine {
public:
    // Without a colour the engine follows the theme; a given colour stays fixed apart from the
    // fading for disabled icons.
    GlyphIconEngine(IconGlyph glyph, std::optional<QColor> color) : glyph_(glyph), color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        IconProvider::paint(*painter, rect, glyph_, colorFor(mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QColor color = colorFor(mode);
        // The key holds everything that changes the picture. The mode enters through its colour,
        // alpha included, so a new theme colour gives a new key instead of a stale pixmap.
        // Material glyph U+E9BA at 24 by 24 in opaque black gives
        // "sondrix_glyph_0_e9ba_24x24_ff000000".
        const QString cacheKey = QStringLiteral("sondrix_glyph_%1_%2_%3x%4_%5")
                                     .arg(static_cast<int>(glyph_.font))
                                     .arg(static_cast<uint>(glyph_.codePoint), 0, 16)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(color.rgba(), 0, 16);
        QPixmap pm;
        if (QPixmapCache::find(cacheKey, &pm)) {
            return pm;
        }
        pm = QPixmap(size);
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is cached and returned; a pixmap
            // should not be copied while it is being painted on.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        QPixmapCache::insert(cacheKey, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, color_); }
    QString key() const override { return QStringLiteral("SondrixGlyphIconEngine"); }
    QString iconName() override { return {}; }
    bool isNull() override { return glyph_.codePoint == 0; }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        if (!color_) {
            return IconProvider::themeColor(mode);
        }
        if (mode == QIcon::Disabled) {
            QColor c = *color_;
            // Fades relative to the colour's own alpha: 1.0 becomes 0.38, and 0.5 becomes 0.19.
            c.setAlphaF(c.alphaF() * 0.38f);
            return c;
        }
        return *color_;
    }

    IconGlyph glyph_;
    std::optional<QColor> color_;
};

}  // namespace

IconGlyph materialGlyph(const QString& name)
{
    const IconFonts& fonts = IconFonts::instance();
    if (const auto codePoint = fonts.materialCodePoint(name)) {
        return {IconFontId::materialIcons, *codePoint};
    }
    core::logger().warning(QStringLiteral("Unknown icon name: ") + name);
    // The plain '?' is the last resort for when the name table has no "question_mark" either, as
    // when the names could not be read.
    return {IconFontId::materialIcons, fonts.materialCodePoint(QStringLiteral("question_mark")).value_or(U'?')};
}

QIcon IconProvider::icon(IconGlyph glyph, std::optional<QColor> color)
{
    // QIcon takes ownership of the engine, so nothing else may delete it.
    return QIcon(new GlyphIconEngine(glyph, std::move(color)));
}

QColor IconProvider::themeColor(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    // Only Disabled has its own colour group here; Normal, Active and Selected all read the Active
    // group.
    return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, core::iconColorRole);
}

void IconProvider::paint(QPainter& painter, const QRectF& rect, IconGlyph glyph, const QColor& color)
{
    // In a rectangle 20 wide and 16 high the side is 16, and the box below starts 2 to the right
    // of the left edge.
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0 || glyph.codePoint == 0) {
        return;
    }
    const IconFonts& fonts = IconFonts::instance();
    if (!fonts.isLoaded(glyph.font)) {
        return;
    }
    const char32_t codePoint = glyph.codePoint;
    const QString text = QString::fromUcs4(&codePoint, 1);
    // Font, pen and render hints are changed below, and restore() gives the caller's painter back
    // as it was. The early returns come before this line, so save and restore stay paired.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(fonts.font(glyph.font, static_cast<int>(std::lround(side))));
    painter.setPen(color);
    // The em square of an icon font is the icon's box: centring the line box centres the glyph.
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace sondrix::icons
