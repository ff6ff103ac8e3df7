#include "plotlib/plots/generic/complex_mapping_toolbar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace sondrix::plotlib {

using plotmodel::ComplexMapping;
using plotmodel::ComplexMappingMode;

namespace {

constexpr ComplexMappingMode kModes[] = {ComplexMappingMode::real,      ComplexMappingMode::imaginary,
                                         ComplexMappingMode::magnitude, ComplexMappingMode::magnitudeDB,
                                         ComplexMappingMode::phase,     ComplexMappingMode::customAngle};
constexpr int kSliderSteps = 1000;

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
    if (!hasComplexData_) {
        setFixedSize(0, 0);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->setSpacing(2);
    for (const ComplexMappingMode mode : kModes) {
        auto* button = new QPushButton(complexModeLabel(mode), this);
        button->setCheckable(true);
        button->setFlat(true);
        QFont f = button->font();
        f.setPointSizeF(8.25);
        button->setFont(f);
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
    layout->addStretch();
    refresh();
}

void ComplexMappingToolbar::setMapping(const ComplexMapping& mapping)
{
    if (mapping.rotationAngle != mapping_.rotationAngle) {
        customAngle_ = mapping.rotationAngle;
    }
    mapping_ = mapping;
    refresh();
}

void ComplexMappingToolbar::selectMode(ComplexMappingMode mode)
{
    if (onChanged_) {
        onChanged_(mappingForMode(mode, customAngle_));
    }
}

void ComplexMappingToolbar::updateCustomAngle(double value)
{
    if (!std::isfinite(value)) {
        return;
    }
    customAngle_ = std::clamp(value, -1.0, 1.0);
    refresh();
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
    const QSignalBlocker blocker(slider_);
    slider_->setValue(static_cast<int>(std::lround(customAngle_ * kSliderSteps)));
    angleLabel_->setText(angleDegreesText(customAngle_));
}

}  // namespace sondrix::plotlib
