#pragma once
// The contract between a plot host and the view it shows for one plot state: new plot data of the same state
// reach the view through updatePlotData (its zoom and colour-bar state stay), a reset returns it to automatic
// limits, and the clipboard export renders its renderTarget.
// THREADING: main thread only.
#include <functional>
#include <optional>

#include <QWidget>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

class PlotSource;

// The views a plot host chooses between by the kind of the plot data.
enum class PlotViewKind { linePlot, histogram, heatMap };
QString toString(PlotViewKind kind);

class PlotView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual PlotViewKind kind() const = 0;
    virtual void updatePlotData(const plotmodel::PlotData& data) = 0;
    virtual void resetZoom() = 0;
    // What the clipboard export renders (plot, axes, colour bar and read-out).
    virtual QWidget* renderTarget() { return this; }

    // The window the user zoomed to (automatic limits where not zoomed), for a view made again for the same
    // plot state; none for views without axes.
    struct ZoomLimits {
        plotmodel::LimitSelection x;
        plotmodel::LimitSelection y;
    };
    virtual std::optional<ZoomLimits> zoomLimits() const { return std::nullopt; }
    virtual void restoreZoomLimits(const ZoomLimits& /*limits*/) {}
};

// Runs a change through the plot's model; a value the model refuses leaves the state as it was and is logged
// with the model's reason.
void tryModelChange(const std::function<void()>& change);

// Makes the view of a kind for a plot; the host owns it.
using PlotViewFactory =
    std::function<PlotView*(PlotViewKind kind, PlotSource& source, const plotmodel::PlotData& data, QWidget* parent)>;

// Stands in for the line and histogram views: names the view and counts the plot data it was given.
class PlaceholderPlotView : public PlotView {
    Q_OBJECT
public:
    PlaceholderPlotView(PlotViewKind kind, const plotmodel::PlotData& data, QWidget* parent = nullptr);

    PlotViewKind kind() const override { return kind_; }
    void updatePlotData(const plotmodel::PlotData& data) override;
    void resetZoom() override { ++resets_; }
    int updates() const { return updates_; }
    int resets() const { return resets_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlotViewKind kind_;
    int updates_ = 0;
    int resets_ = 0;
    std::int64_t stateCode_ = -1;
};

// A placeholder naming the view, for every kind (hosts tested on their own, views still to come).
PlotViewFactory placeholderViewFactory();
// What hosts show by default: the line plot, histogram and heat-map views, the placeholder for the rest.
PlotViewFactory defaultPlotViewFactory();

}  // namespace sondrix::plotlib
