#pragma once
// The named text and colour roles of the screens: one table each, so a heading or an error text looks the
// same wherever it is, and a change of look is made in one place. The colours are the screens' own
// signal colours, equal in both themes (they are chosen to read on both); everything else comes from the
// palette and the colour scheme (theme_colors.h).
// THREADING: main thread only (fonts and widgets).
#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace sondrix::ui {

enum class TextRole {
    body,             // the base font as it is
    strong,           // bold at the body size: column headers, row titles, leading buttons
    cardName,         // bold, 1.15 x: the name on a user card
    sectionTitle,     // bold, 1.2 x: headings of dialogs and panels
    pageHeading,      // 1.4 x: headings of the administration pages and the report form
    largeControl,     // 1.6 x: the administration pages' refresh button
    display,          // bold, 1.8 x: the welcome of the sign-in pages
    caption,          // 12 pt: small notes under a value
    tabTitle,         // 16 pt: the tabs of the metadata viewer
    largeField,       // 17 pt: text fields among large texts
    largeText,        // 18 pt: the account page and the version list
    largeStrong,      // bold 18 pt: labels among large texts
    dialogTitle,      // bold 20 pt: the settings dialog's title
    sectionHeadline,  // 24 pt: the version list's sections
    hero,             // 30 pt: the account page's box titles
};

// `base` in the role's size and weight.
QFont roleFont(QFont base, TextRole role);
// Sets `widget`'s font to its current font in `role`.
void setTextRole(QWidget* widget, TextRole role);

enum class ColorRole {
    error,         // error texts, required marks and the actions that delete
    warning,       // warning icons
    accent,        // chosen cells and the federated group's title
    accentBorder,  // the border of the federated group's box
    link,          // links inside texts, the single drop-down's selection
    muted,         // secondary details
    disabledText,  // texts of a page that is not available
    avatarFill,    // the initials' disc on a user card
    avatarText,
    live,  // a live dataset that is being written
};

QColor roleColor(ColorRole role);
// "color: #rrggbb;" for a style sheet.
QString colorRule(ColorRole role);

}  // namespace sondrix::ui
