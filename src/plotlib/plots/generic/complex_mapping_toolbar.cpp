/*
 * Turns clicks on mode buttons and moves of an angle slider into ComplexMapping values for a
 * callback. A click only reports the choice: mapping_ changes in setMapping() alone, which the
 * owner calls with the mapping now in force. The slider's angle lives apart in customAngle_ and
 * follows a drag at once. Both paths end in refresh(), which brings the buttons, slider and label
 * in line with these two members.
 */
#include "plotlib/plots/generic/complex_mapping_toolbar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace sondrix::plotlib {

using plotmodel::ComplexMapping;
using plotmodel::ComplexMappingMode;

namespace {

// The order of the buttons from left to right. refresh() pairs buttons_[i] with kModes[i], so the
// constructor must create exactly one button per entry, in this order.
constexpr ComplexMappingMode kModes[] = {ComplexMappingMode::real,      ComplexMappingMode::imaginary,
                                         ComplexMappingMode::magnitude, ComplexMappingMode::magnitudeDB,
                                         ComplexMappingMode::phase,     ComplexMappingMode::customAngle};
// QSlider holds integers, so an angle of -1 to 1 (in units of π) maps to -1000 to 1000: position
// 500 is 0.5, or 90°, and one step is 0.18°.
constexpr int kSliderSteps = 1000;

// A mode button: the label in a box with a 6 x 4 margin; the current mode filled in the theme's accent.
class ModeButton : public QPushButton {
public:
    ModeButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setCheckable(true);
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measured in the bold face that only the checked button uses, so that checking a button does
    // not change its width and shift its neighbours. The 12 and 8 are the margins of both sides
    // together.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        const QColor primary = p.color(QPalette::Highlight);
        QColor outline = p.color(QPalette::Mid);
        outline.setAlphaF(0.3F);
        QColor container = primary;
        container.setAlphaF(0.18F);
        // Inset by half a pixel so that the 1-pixel pen, centred on the outline, stays inside the
        // widget instead of being half cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(isChecked() ? primary : outline, 1));
        painter.setBrush(isChecked() ? QBrush(container) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(box, 4, 4);
        QFont f = font();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(f);
        painter.setPen(isChecked() ? primary : p.color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

QString complexModeLabel(ComplexMappingMode mode)
{
    switch (mode) {
        case ComplexMappingMode::real:
            return QStringLiteral("Re");
        case ComplexMappingMode::imaginary:
            return QStringLiteral("Im");
        case ComplexMappingMode::magnitude:
            return QStringLiteral("|z|");
        case ComplexMappingMode::magnitudeDB:
            return QStringLiteral("dB");
        case ComplexMappingMode::phase:
            return QStringLiteral("φ");
        case ComplexMappingMode::customAngle:
            return QStringLiteral("∠");
    }
    return {};
}

ComplexMapping mappingForMode(ComplexMappingMode mode, double customAngle)
{
    return ComplexMapping{mode, mode == ComplexMappingMode::customAngle ? customAngle : 0.0};
}

QString angleDegreesText(double angle)
{
    double degrees = std::round(angle * 180.0);
    // An angle of -0.001 gives -0.18, which rounds to negative zero. That compares equal to 0.0,
    // so the assignment replaces it with positive zero.
    if (degrees == 0.0) {
        degrees = 0.0;  // no "-0"
    }
    return QString::number(degrees, 'f', 0) + QStringLiteral("°");
}

ComplexMappingToolbar::ComplexMappingToolbar(ComplexMapping mapping, bool hasComplexData, OnChanged onChanged,
                                             QWidget* parent)
    : QWidget(parent),
      mapping_(mapping),
      hasComplexData_(hasComplexData),
      onChanged_(std::move(onChanged)),
      customAngle_(mapping.rotationAngle)
{
    // Without complex data no child is created: buttons_ stays empty and the row, slider and label
    // pointers stay null. refresh() and angleRowShown() check for this before using them.
    if (!hasComplexData_) {
        setFixedSize(0, 0);
        return;
    }
    // A card in the surface colour over the plot.
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->setSpacing(2);
    for (const ComplexMappingMode mode : kModes) {
        auto* button = new ModeButton(complexModeLabel(mode), this);
        connect(button, &QPushButton::clicked, this, [this, mode] { selectMode(mode); });
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    angleRow_ = new QWidget(this);
    angleRow_->setFixedWidth(180);
    auto* row = new QHBoxLayout(angleRow_);
    row->setContentsMargins(4, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("-π"), angleRow_));
    slider_ = new QSlider(Qt::Horizontal, angleRow_);
    slider_->setRange(-kSliderSteps, kSliderSteps);
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { updateCustomAngle(static_cast<double>(value) / kSliderSteps); });
    row->addWidget(slider_, 1);
    row->addWidget(new QLabel(QStringLiteral("π"), angleRow_));
    angleLabel_ = new QLabel(angleRow_);
    row->addWidget(angleLabel_);
    layout->addWidget(angleRow_);
    refresh();
}

void ComplexMappingToolbar::setMapping(const ComplexMapping& mapping)
{
    // Compared with the previous mapping's angle, not with customAngle_: if the slider has moved
    // to 0.3 and a plot still built with 0.2 arrives after another with 0.2, the slider stays at
    // 0.3. A change from 0.5 to a mapping with 0 does move it to 0.
    if (mapping.rotationAngle != mapping_.rotationAngle) {
        customAngle_ = mapping.rotationAngle;
    }
    mapping_ = mapping;
    refresh();
}

void ComplexMappingToolbar::selectMode(ComplexMappingMode mode)
{
    // The callback may destroy this toolbar, for example by rebuilding the plot around it. The
    // QPointer then turns null and the refresh below is skipped.
    const QPointer<ComplexMappingToolbar> self(this);
    if (onChanged_) {
        onChanged_(mappingForMode(mode, customAngle_));
    }
    // A click checks its own button: the buttons show the plot's mapping until the plot hands over a new one.
    if (self) {
        refresh();
    }
}

bool ComplexMappingToolbar::angleRowShown() const
{
    return angleRow_ && !angleRow_->isHidden();
}

void ComplexMappingToolbar::updateCustomAngle(double value)
{
    // std::clamp would let NaN through to the rounding in refresh(), which has no integer for it.
    // Infinities are dropped here too rather than clamped, while a finite 1.5 becomes 1.
    if (!std::isfinite(value)) {
        return;
    }
    customAngle_ = std::clamp(value, -1.0, 1.0);
    refresh();
    // Comes after the refresh so that no member is touched once the callback has run. The mode
    // sent is customAngle whatever mapping_ holds.
    if (onChanged_) {
        onChanged_(ComplexMapping{ComplexMappingMode::customAngle, customAngle_});
    }
}

void ComplexMappingToolbar::refresh()
{
    if (!hasComplexData_) {
        return;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setChecked(kModes[i] == mapping_.mode);
    }
    angleRow_->setVisible(mapping_.mode == ComplexMappingMode::customAngle);
    // Without the blocker, setValue() would emit valueChanged and enter updateCustomAngle(), so a
    // mapping merely being displayed would be reported back as a user's change to the custom
    // angle.
    const QSignalBlocker blocker(slider_);
    // Only the slider is rounded to a step; customAngle_ keeps its value, so 0.1234 shows at
    // position 123 and is still sent as 0.1234.
    slider_->setValue(static_cast<int>(std::lround(customAngle_ * kSliderSteps)));
    angleLabel_->setText(angleDegreesText(customAngle_));
}

}  // namespace sondrix::plotlib
