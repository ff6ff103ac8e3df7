/*
 * Builds the light and dark themes in three layers: a fixed baseline table of colour roles, the
 * application's overrides on top, and a palette with a short style sheet derived from the result.
 * The functions that build them keep no state, so a theme depends on the dark flag alone.
 * ThemeNotifier holds that flag, reads it from the settings at construction, and stores and
 * announces each toggle; listeners then fetch the new theme themselves.
 */
#include "core/theme.h"

#include "core/settings_manager.h"
#include "core/uncaught_errors.h"

namespace sondrix::core {

namespace {
// The values are 0xAARRGGBB. fromRgba keeps the top byte as alpha, so 0xFF6750A4 is opaque with
// red 0x67, green 0x50 and blue 0xA4.
QColor c(QRgb rgb)
{
    return QColor::fromRgba(rgb);
}

// Works on its own copy, so the scheme's colour stays opaque; 0.38 gives an alpha of about 97 out
// of 255.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Sets each colour role except surfaceTint, which baselineColorScheme() derives from primary
// afterwards. A role added to ColorScheme needs a value here and in setDarkBaseline(), or it stays
// an invalid QColor.
void setLightBaseline(ColorScheme& s)
{
    s.primary = c(0xFF6750A4);
    s.onPrimary = c(0xFFFFFFFF);
    s.primaryContainer = c(0xFFEADDFF);
    s.onPrimaryContainer = c(0xFF21005D);
    s.secondary = c(0xFF625B71);
    s.onSecondary = c(0xFFFFFFFF);
    s.secondaryContainer = c(0xFFE8DEF8);
    s.onSecondaryContainer = c(0xFF1D192B);
    s.tertiary = c(0xFF7D5260);
    s.onTertiary = c(0xFFFFFFFF);
    s.tertiaryContainer = c(0xFFFFD8E4);
    s.onTertiaryContainer = c(0xFF31111D);
    s.error = c(0xFFB3261E);
    s.onError = c(0xFFFFFFFF);
    s.errorContainer = c(0xFFF9DEDC);
    s.onErrorContainer = c(0xFF410E0B);
    s.background = c(0xFFFEF7FF);
    s.onBackground = c(0xFF1D1B20);
    s.surface = c(0xFFFEF7FF);
    s.onSurface = c(0xFF1D1B20);
    s.surfaceVariant = c(0xFFE7E0EC);
    s.onSurfaceVariant = c(0xFF49454F);
    s.surfaceDim = c(0xFFDED8E1);
    s.surfaceBright = c(0xFFFEF7FF);
    s.surfaceContainerLowest = c(0xFFFFFFFF);
    s.surfaceContainerLow = c(0xFFF7F2FA);
    s.surfaceContainer = c(0xFFF3EDF7);
    s.surfaceContainerHigh = c(0xFFECE6F0);
    s.surfaceContainerHighest = c(0xFFE6E0E9);
    s.outline = c(0xFF79747E);
    s.outlineVariant = c(0xFFCAC4D0);
    s.shadow = c(0xFF000000);
    s.scrim = c(0xFF000000);
    s.inverseSurface = c(0xFF322F35);
    s.onInverseSurface = c(0xFFF5EFF7);
    s.inversePrimary = c(0xFFD0BCFF);
}

// Mirrors the light table in places: primary here is the light inversePrimary, 0xFFD0BCFF, and
// inversePrimary here is the light primary, 0xFF6750A4. A change to one table may need its partner
// changed too.
void setDarkBaseline(ColorScheme& s)
{
    s.primary = c(0xFFD0BCFF);
    s.onPrimary = c(0xFF381E72);
    s.primaryContainer = c(0xFF4F378B);
    s.onPrimaryContainer = c(0xFFEADDFF);
    s.secondary = c(0xFFCCC2DC);
    s.onSecondary = c(0xFF332D41);
    s.secondaryContainer = c(0xFF4A4458);
    s.onSecondaryContainer = c(0xFFE8DEF8);
    s.tertiary = c(0xFFEFB8C8);
    s.onTertiary = c(0xFF492532);
    s.tertiaryContainer = c(0xFF633B48);
    s.onTertiaryContainer = c(0xFFFFD8E4);
    s.error = c(0xFFF2B8B5);
    s.onError = c(0xFF601410);
    s.errorContainer = c(0xFF8C1D18);
    s.onErrorContainer = c(0xFFF9DEDC);
    s.background = c(0xFF141218);
    s.onBackground = c(0xFFE6E0E9);
    s.surface = c(0xFF141218);
    s.onSurface = c(0xFFE6E0E9);
    s.surfaceVariant = c(0xFF49454F);
    s.onSurfaceVariant = c(0xFFCAC4D0);
    s.surfaceDim = c(0xFF141218);
    s.surfaceBright = c(0xFF3B383E);
    s.surfaceContainerLowest = c(0xFF0F0D13);
    s.surfaceContainerLow = c(0xFF1D1B20);
    s.surfaceContainer = c(0xFF211F26);
    s.surfaceContainerHigh = c(0xFF2B2930);
    s.surfaceContainerHighest = c(0xFF36343B);
    s.outline = c(0xFF938F99);
    s.outlineVariant = c(0xFF49454F);
    s.shadow = c(0xFF000000);
    s.scrim = c(0xFF000000);
    s.inverseSurface = c(0xFFE6E0E9);
    s.onInverseSurface = c(0xFF322F35);
    s.inversePrimary = c(0xFF6750A4);
}
}  // namespace

ColorScheme baselineColorScheme(bool dark)
{
    ColorScheme s;
    s.dark = dark;
    if (dark) {
        setDarkBaseline(s);
    } else {
        setLightBaseline(s);
    }
    s.surfaceTint = s.primary;
    return s;
}

ColorScheme sondrixColorScheme(bool dark)
{
    ColorScheme s = baselineColorScheme(dark);
    // One colour fills four surface roles, so window, tool bar and content background look the
    // same; deepest sets off the low container, which becomes the palette's Base behind text
    // input. Roles not assigned here, onPrimary among them, keep their baseline values.
    const QColor surface = c(dark ? 0xFF31302F : 0xFFF3F2F1);
    const QColor deepest = c(dark ? 0xFF181818 : 0xFFFFFFFF);
    s.primary = c(dark ? 0xFF60BAEA : 0xFF1788C5);
    s.surfaceVariant = surface;
    s.background = surface;
    s.surface = surface;
    s.surfaceContainer = surface;
    s.onInverseSurface = deepest;
    s.surfaceContainerLow = deepest;
    // The tint follows the primary it is derived from.
    s.surfaceTint = s.primary;
    return s;
}

Theme buildTheme(bool dark)
{
    Theme t;
    t.scheme = sondrixColorScheme(dark);
    const ColorScheme& s = t.scheme;
    t.appBarBackground = s.surfaceContainer;
    t.hint = s.onSurfaceVariant;
    // iconColorRole is QPalette::ButtonText, so the icon colour set below replaces the button text
    // colour. Both are onSurface now; giving icons another colour would recolour button texts as
    // well.
    t.icon = s.onSurface;

    QPalette p;
    // QPalette::All writes the active, inactive and disabled groups together, so the disabled
    // colours have to be set after these calls or they would be overwritten.
    const auto set = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(QPalette::All, role, color); };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.surfaceContainerLow);
    set(QPalette::AlternateBase, s.surfaceContainerHigh);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, t.hint);
    set(QPalette::Button, s.surfaceContainerHigh);
    set(QPalette::ButtonText, s.onSurface);
    set(iconColorRole, t.icon);
    set(QPalette::BrightText, s.error);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceBright);
    set(QPalette::Midlight, s.outlineVariant);
    set(QPalette::Mid, s.outline);
    set(QPalette::Dark, s.surfaceDim);
    set(QPalette::Shadow, s.shadow);
    // Disabled content: the usual 38 % of the on-surface colour.
    const QColor disabled = withAlpha(s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    // A selection in a disabled widget fades to a faint on-surface tint instead of the primary
    // colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
    t.palette = p;

    // HexRgb drops the alpha: the light tool bar colour 0xFFF3F2F1 becomes "#f3f2f1". A
    // translucent colour would turn opaque in the style sheet.
    const auto hex = [](const QColor& color) { return color.name(QColor::HexRgb); };
    t.styleSheet = QStringLiteral(
                       "QToolBar { background-color: %1; border: none; }\n"
                       "QToolTip { color: %2; background-color: %3; border: 1px solid %4; }\n")
                       .arg(hex(t.appBarBackground), hex(s.onInverseSurface), hex(s.inverseSurface), hex(s.outline));
    return t;
}

ThemeNotifier::ThemeNotifier(QObject* parent) : QObject(parent), dark_(SettingsManager::getIsDarkMode()) {}

void ThemeNotifier::toggleTheme()
{
    // The flag flips before the signal, so a listener calling getTheme() gets the new brightness.
    // Storing is detached: the signal does not wait for it, and an exception from it is reported
    // while the new theme stays in use.
    dark_ = !dark_;
    detach(SettingsManager::setIsDarkMode(dark_));
    emit changed();
}

}  // namespace sondrix::core
