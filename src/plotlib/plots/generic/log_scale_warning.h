#pragma once
// The warning shown when a logarithmic axis was asked for but came back linear (the data were not positive).
// THREADING: main thread only.
#include <optional>

#include <QWidget>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

// "log(x, z): error (non-positive data)", or none when every requested log axis came back logarithmic.
std::optional<QString> logScaleWarningText(const plotmodel::PlotSettings& settings, plotmodel::AxisScaleMode x,
                                           plotmodel::AxisScaleMode y, plotmodel::AxisScaleMode z);

class LogScaleWarning : public QWidget {
    Q_OBJECT
public:
    LogScaleWarning(const plotmodel::PlotSettings& settings, plotmodel::AxisScaleMode x, plotmodel::AxisScaleMode y,
                    plotmodel::AxisScaleMode z, QWidget* parent = nullptr);
    const std::optional<QString>& text() const { return text_; }

private:
    std::optional<QString> text_;
};

}  // namespace sondrix::plotlib
