#pragma once
// The two bundled icon fonts: Material Icons (glyphs found by name, "logout", "brightness_6", ...) and
// Material Design Icons (glyphs found by code point, U+F0129, ...). Each is added to QFontDatabase once,
// when its family is first asked for, from the Qt resources (decoding a compressed font takes milliseconds,
// and the first screens draw only Material Icons); their licences join the licence list.
// THREADING: main thread only (QFontDatabase wants the GUI thread); needs a QGuiApplication.
#include <optional>

#include <QFont>
#include <QHash>
#include <QString>

namespace sondrix::icons {

enum class IconFontId { materialIcons, materialDesignIcons };

class IconFonts {
public:
    // The fonts; the first call reads the Material Icons names.
    static const IconFonts& instance();

    // The family QFontDatabase gave the font (added by the first call), empty when it could not be loaded
    // (logged once).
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
    mutable std::optional<QString> materialIcons_;
    mutable std::optional<QString> materialDesignIcons_;
    QHash<QString, char32_t> names_;
};

}  // namespace sondrix::icons
