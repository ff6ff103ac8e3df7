/*
 * Compares the log scales requested in the settings with the scale modes the axes actually have,
 * and builds a red banner naming those that differ. The text is worked out once in the
 * constructor, so new settings or modes need a new widget.
 */
#include "plotlib/plots/generic/log_scale_warning.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

#include "icons/icon_provider.h"

namespace sondrix::plotlib {

using plotmodel::AxisScaleMode;

std::optional<QString> logScaleWarningText(const plotmodel::PlotSettings& settings, AxisScaleMode x, AxisScaleMode y,
                                           AxisScaleMode z)
{
    QStringList axes;
    // Only a request that was not met counts; an axis that is logarithmic without being asked for
    // adds nothing.
    if (settings.xLog && x != AxisScaleMode::log10) {
        axes << QStringLiteral("x");
    }
    if (settings.yLog && y != AxisScaleMode::log10) {
        axes << QStringLiteral("y");
    }
    if (settings.zLog && z != AxisScaleMode::log10) {
        axes << QStringLiteral("z");
    }
    if (axes.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("log(") + axes.join(QStringLiteral(", ")) + QStringLiteral("): error (non-positive data)");
}

LogScaleWarning::LogScaleWarning(const plotmodel::PlotSettings& settings, AxisScaleMode x, AxisScaleMode y,
                                 AxisScaleMode z, QWidget* parent)
    : QWidget(parent), text_(logScaleWarningText(settings, x, y, z))
{
    // With nothing to report the widget stays but takes no space, and text() is empty.
    if (!text_) {
        setFixedSize(0, 0);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    // Icon and text share this colour, so both stand out alike from the red background.
    const QColor onError = palette().color(QPalette::BrightText);
    icon->setPixmap(icons::IconProvider::named(QStringLiteral("warning"), onError).pixmap(14, 14));
    auto* label = new QLabel(*text_, this);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(8.25);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1").arg(onError.name()));
    layout->addWidget(icon);
    layout->addWidget(label);
    // A plain QWidget does not paint its palette's Window colour unless auto-fill is on; without
    // it the red set below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xB0, 0x00, 0x20));
    setPalette(p);
}

}  // namespace sondrix::plotlib
