/*
 * Maps text roles to font changes and colour roles to fixed colours. A text role passes through
 * styleOf, whose result roleFont applies to a base font; setTextRole does this with the widget's
 * current font.
 */
#include "ui/widgets/theme_roles.h"

#include <QWidget>

namespace sondrix::ui {

namespace {

// A point size above 0 wins over the scale; the defaults mean the base size in regular weight.
struct TextStyle {
    double scale = 1.0;  // of the base size, where no point size is given
    int points = 0;
    bool bold = false;
};

TextStyle styleOf(TextRole role)
{
    // There is no default branch, so compilers that check enum switches can point out a role
    // without a style.
    switch (role) {
        case TextRole::body:
            return {};
        case TextRole::strong:
            return {.bold = true};
        case TextRole::cardName:
            return {.scale = 1.15, .bold = true};
        case TextRole::sectionTitle:
            return {.scale = 1.2, .bold = true};
        case TextRole::pageHeading:
            return {.scale = 1.4};
        case TextRole::largeControl:
            return {.scale = 1.6};
        case TextRole::display:
            return {.scale = 1.8, .bold = true};
        case TextRole::caption:
            return {.points = 12};
        case TextRole::tabTitle:
            return {.points = 16};
        case TextRole::largeField:
            return {.points = 17};
        case TextRole::largeText:
            return {.points = 18};
        case TextRole::largeStrong:
            return {.points = 18, .bold = true};
        case TextRole::dialogTitle:
            return {.points = 20, .bold = true};
        case TextRole::sectionHeadline:
            return {.points = 24};
        case TextRole::hero:
            return {.points = 30};
    }
    return {};
}

}  // namespace

QFont roleFont(QFont base, TextRole role)
{
    const TextStyle style = styleOf(role);
    if (style.points > 0) {
        base.setPointSize(style.points);
    } else if (style.scale != 1.0) {
        // Works on the fractional size so that small steps are not lost: 10 pt at 1.15 becomes
        // 11.5 pt.
        base.setPointSizeF(base.pointSizeF() * style.scale);
    }
    // Set for every role, so a bold base turns regular under a role that is not bold, body
    // included.
    base.setBold(style.bold);
    return base;
}

// Scaled roles build on the font the widget has now, so setting one twice scales twice:
// sectionTitle takes 10 pt to 12 pt and then to 14.4 pt. Roles with a point size give the same
// result each time.
void setTextRole(QWidget* widget, TextRole role)
{
    widget->setFont(roleFont(widget->font(), role));
}

QColor roleColor(ColorRole role)
{
    switch (role) {
        case ColorRole::error:
            return QColor(0xD3, 0x2F, 0x2F);  // red 700: readable on both themes' surfaces
        case ColorRole::warning:
            return QColor(Qt::red);
        case ColorRole::accent:
            return QColor(0x19, 0x76, 0xD2);
        case ColorRole::accentBorder:
            return QColor(0x90, 0xCA, 0xF9);
        case ColorRole::link:
            return QColor(0x21, 0x96, 0xF3);
        case ColorRole::muted:
            return QColor(0x80, 0x80, 0x80);  // the style sheets' "grey"
        case ColorRole::disabledText:
            return QColor(0x9E, 0x9E, 0x9E);
        case ColorRole::avatarFill:
            return QColor(0xBB, 0xDE, 0xFB);
        case ColorRole::avatarText:
            return QColor(0x0D, 0x47, 0xA1);
        case ColorRole::live:
            return QColor(94, 158, 89);
    }
    return {};
}

// The rule ends with its semicolon, so further rules can follow it directly; link gives "color:
// #2196f3;".
QString colorRule(ColorRole role)
{
    return QStringLiteral("color: %1;").arg(roleColor(role).name());
}

}  // namespace sondrix::ui
