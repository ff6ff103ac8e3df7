/*
 * Loads the two icon fonts and the table of glyph names from the Qt resources, and hands out fonts
 * and code points to the painting code. The shared instance reads the names while it is being
 * constructed, but a font file is touched only when family() is first asked for it, directly or
 * through isLoaded() or font(). The outcome is kept in a mutable optional per font, so these const
 * methods do change state. registerLicenses() stands apart and needs no instance.
 */
#include "icons/icon_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "core/app_logger.h"
#include "core/license_registry.h"

namespace sondrix::icons {

namespace {

QString addFont(const QString& resource)
{
    // addApplicationFont returns -1 on failure. That case and a font without families both end as
    // an empty list, so one check below covers them.
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        core::logger().error(QStringLiteral("The icon font ") + resource + QStringLiteral(" could not be loaded"));
        return {};
    }
    return families.first();
}

// Each usable line holds a name and a hexadecimal code point separated by one space: "logout e9ba"
// is stored as "logout" with U+E9BA. With any other number of parts ok stays false, and the line
// is skipped without a message.
QHash<QString, char32_t> readNames(const QString& resource)
{
    QHash<QString, char32_t> names;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        core::logger().error(QStringLiteral("The icon names ") + resource + QStringLiteral(" could not be read"));
        return names;
    }
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
        bool ok = false;
        const uint codePoint = parts.size() == 2 ? parts[1].toUInt(&ok, 16) : 0;
        if (ok) {
            names.insert(QString::fromLatin1(parts[0]), static_cast<char32_t>(codePoint));
        }
    }
    return names;
}

}  // namespace

IconFonts::IconFonts() : names_(readNames(QStringLiteral(":/assets/fonts/material_icons_codepoints.txt"))) {}

const IconFonts& IconFonts::instance()
{
    static const IconFonts fonts;
    return fonts;
}

QString IconFonts::family(IconFontId font) const
{
    if (font == IconFontId::materialIcons) {
        if (!materialIcons_) {
            // A failed load stores an empty string, which still counts as a value, so the font is
            // neither tried nor logged again.
            materialIcons_ = addFont(QStringLiteral(":/assets/fonts/material_icons.woff2"));
        }
        return *materialIcons_;
    }
    if (!materialDesignIcons_) {
        materialDesignIcons_ = addFont(QStringLiteral(":/assets/fonts/material_design_icons.woff2"));
    }
    return *materialDesignIcons_;
}

QFont IconFonts::font(IconFontId id, int pixelSize) const
{
    QFont f(family(id));
    // QFont accepts only pixel sizes above zero, so 0 or a negative size becomes 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);  // a missing glyph must not be drawn from another font
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::optional<char32_t> IconFonts::materialCodePoint(const QString& name) const
{
    const auto it = names_.constFind(name);
    if (it == names_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void IconFonts::registerLicenses()
{
    core::LicenseRegistry::addAssetLicenses({
        {QStringLiteral("Material Icons"), QStringLiteral(":/assets/licenses/material_icons_license.txt")},
        {QStringLiteral("Material Design Icons"),
         QStringLiteral(":/assets/licenses/material_design_icons_license.txt")},
    });
}

}  // namespace sondrix::icons
