#pragma once
// The one icon provider: a glyph of a bundled icon font (a Material Icons name or a Material Design Icons
// code point) as a QIcon that paints itself at any size asked for. Unless given a colour of its own, it paints
// in the theme's icon colour read at paint time from the application palette (core::iconColorRole; the
// disabled colour for a disabled control), so it follows a theme change without being made again.
// THREADING: main thread only.
#include <optional>

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include "icons/icon_fonts.h"

class QPainter;

namespace sondrix::icons {

struct IconGlyph {
    IconFontId font = IconFontId::materialIcons;
    char32_t codePoint = 0;
    bool operator==(const IconGlyph&) const = default;
};

// The Material Icons glyph of a ligature name; an unknown name gives the "question_mark" glyph (and a
// warning in the log), so a wrong name shows as a question mark rather than as nothing.
IconGlyph materialGlyph(const QString& name);
// The Material Design Icons glyph of a code point (for example U+F0129).
constexpr IconGlyph mdiGlyph(char32_t codePoint)
{
    return {IconFontId::materialDesignIcons, codePoint};
}

class IconProvider {
public:
    IconProvider() = delete;

    static QIcon icon(IconGlyph glyph, std::optional<QColor> color = std::nullopt);
    static QIcon named(const QString& name, std::optional<QColor> color = std::nullopt)
    {
        return icon(materialGlyph(name), color);
    }
    static QIcon numbered(char32_t codePoint, std::optional<QColor> color = std::nullopt)
    {
        return icon(mdiGlyph(codePoint), color);
    }

    // The theme's icon colour for a mode (Disabled: the palette's disabled colour).
    static QColor themeColor(QIcon::Mode mode = QIcon::Normal);
    // Paints the glyph centred in `rect`, its em as large as the shorter side.
    static void paint(QPainter& painter, const QRectF& rect, IconGlyph glyph, const QColor& color);
};

}  // namespace sondrix::icons
