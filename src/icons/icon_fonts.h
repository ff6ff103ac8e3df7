#pragma once
// The two bundled icon fonts: Material Icons (glyphs found by name, "logout", "brightness_6", ...) and
// Material Design Icons (glyphs found by code point, U+F0129, ...). Both are added to QFontDatabase once,
// on first use, from the Qt resources; their licences join the licence list.
// THREADING: main thread only (QFontDatabase wants the GUI thread); needs a QGuiApplication.
#include <optional>

#include <QFont>
#include <QHash>
#include <QString>

namespace sondrix::icons {

enum class IconFontId { materialIcons, materialDesignIcons };

class IconFonts {
public:
    // The loaded fonts; the first call adds them to QFontDatabase.
    static const IconFonts& instance();

    // The family QFontDatabase gave the font, empty when it could not be loaded (logged once).
    QString family(IconFontId font) const;
    bool isLoaded(IconFontId font) const { return !family(font).isEmpty(); }
    // A font of that family whose em is `pixelSize` pixels.
    QFont font(IconFontId font, int pixelSize) const;
    // The Material Icons code point of a ligature name ("logout" -> U+E9BA); empty for an unknown name.
    std::optional<char32_t> materialCodePoint(const QString& name) const;

    // Adds "Material Icons" and "Material Design Icons" with their licence texts to the licence registry.
    static void registerLicenses();

private:
    IconFonts();
    QString materialIcons_;
    QString materialDesignIcons_;
    QHash<QString, char32_t> names_;
};

}  // namespace sondrix::icons
