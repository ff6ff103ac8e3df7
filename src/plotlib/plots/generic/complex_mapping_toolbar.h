#pragma once
// How complex values become plotted reals: six mode buttons and, for the custom angle, a slider from -π to π.
// Takes no space for real data.
// THREADING: main thread only.
#include <functional>
#include <vector>

#include <QWidget>

#include "plotmodel/plot_state.h"

class QPushButton;
class QSlider;
class QLabel;

namespace sondrix::plotlib {

// The button label of each mode: "Re", "Im", "|z|", "dB", "φ", "∠".
QString complexModeLabel(plotmodel::ComplexMappingMode mode);
// The mapping a mode button sends: the custom angle for the custom-angle mode, 0 for every other mode.
plotmodel::ComplexMapping mappingForMode(plotmodel::ComplexMappingMode mode, double customAngle);
// The angle (in units of π) in degrees without decimals: 0.5 gives "90°".
QString angleDegreesText(double angle);

class ComplexMappingToolbar : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const plotmodel::ComplexMapping&)>;
    ComplexMappingToolbar(plotmodel::ComplexMapping mapping, bool hasComplexData, OnChanged onChanged,
                          QWidget* parent = nullptr);

    // A new mapping from a rebuilt plot; a different angle becomes the slider's.
    void setMapping(const plotmodel::ComplexMapping& mapping);
    double customAngle() const { return customAngle_; }
    const plotmodel::ComplexMapping& mapping() const { return mapping_; }
    const std::vector<QPushButton*>& modeButtons() const { return buttons_; }
    bool angleRowShown() const;

    void selectMode(plotmodel::ComplexMappingMode mode);
    void updateCustomAngle(double value);

private:
    void refresh();

    plotmodel::ComplexMapping mapping_;
    bool hasComplexData_;
    OnChanged onChanged_;
    double customAngle_;
    std::vector<QPushButton*> buttons_;
    QWidget* angleRow_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* angleLabel_ = nullptr;
};

}  // namespace sondrix::plotlib
