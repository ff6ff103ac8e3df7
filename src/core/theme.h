#pragma once
// The light and dark themes: a fixed table of colour roles (the baseline scheme of the seed colour
// 0xFF6750A4 with the application's own surfaces and primary), turned into a QPalette for the Fusion style
// plus the few style rules the palette cannot express. ThemeNotifier holds the current brightness.
// THREADING: main thread only.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

namespace sondrix::core {

struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

inline constexpr QRgb themeSeedColor = 0xFF6750A4;

// The baseline scheme of the seed colour, unchanged.
ColorScheme baselineColorScheme(bool dark);
// The baseline with the application's overrides: what the themes use.
ColorScheme sondrixColorScheme(bool dark);

// The palette role that carries the theme's icon colour (the icon provider paints in it).
inline constexpr QPalette::ColorRole iconColorRole = QPalette::ButtonText;

struct Theme {
    ColorScheme scheme;
    QColor appBarBackground;  // the surface container
    QColor hint;              // placeholder and hint texts
    QColor icon;              // icons: the on-surface colour, in iconColorRole of the palette
    QPalette palette;         // for the Fusion style
    QString styleSheet;       // tool bars (the window bar) and tool tips
};

Theme buildTheme(bool dark);

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    // Starts from the stored dark-mode flag (SettingsManager::getIsDarkMode).
    explicit ThemeNotifier(QObject* parent = nullptr);

    bool isDark() const { return dark_; }
    Theme getTheme() const { return buildTheme(dark_); }
    // Flips the brightness, starts storing it under "themeMode" and tells the listeners.
    void toggleTheme();

signals:
    void changed();

private:
    bool dark_;
};

}  // namespace sondrix::core
