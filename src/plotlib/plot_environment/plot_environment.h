#pragma once
// The content of one grid tile: follows one plot's data, shows the view that fits the kind of the newest
// data (keeping it, and its zoom, while the state code stays the same), slides the axis menu in beside it,
// offers the tool row and copies the plot to the clipboard.
// THREADING: main thread only.
#include <cstdint>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "plotlib/plot_environment/plot_view.h"
#include "plotmodel/plot_data.h"

class QToolButton;

namespace sondrix::plotlib {

class AxisMenu;
class PlotSource;

// What the host shows for plot data: one of the plot views, or a placeholder with its text.
struct ViewChoice {
    enum class Shown { view, empty, error };
    Shown shown = Shown::empty;
    PlotViewKind kind = PlotViewKind::linePlot;
    QString text;  // the empty placeholder's message or the error text
};
// By the kind of the data: the payload alternative for the plot views (a payload that does not fit its kind
// shows as an error), the message for scatter plots and the placeholder.
ViewChoice chooseView(const plotmodel::PlotData& data);

class PlotEnviroment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolRowHeight = 40;
    static constexpr int kAxisMenuWidth = 160;

    enum class Tool { plotSettings, reset, fft, histogram, correlations, copy };

    // The source belongs to the data explorer and must outlive the host.
    explicit PlotEnviroment(PlotSource& source, PlotViewFactory viewFactory = defaultPlotViewFactory(),
                            QWidget* parent = nullptr);

    // After the axis menu changed the plot state: the state goes to the engine (through the model's setters,
    // which send it) and the host rebuilds.
    void axisUpdate();
    // Renders the shown view at pixel ratio 3 and puts HTML, PNG and the image file's path on the clipboard.
    // False when no plot view is shown or the image could not be made or written.
    bool copyToClipboard();

    PlotSource& source() { return source_; }
    // The plot view under the current key; null while a placeholder shows.
    PlotView* plotView() const { return plotView_; }
    // What shows in the plot area: the plot view or the placeholder.
    QWidget* shownWidget() const { return shown_; }
    bool axisMenuShown() const { return showAxisMenu_; }
    AxisMenu* axisMenu() const { return axisMenu_; }
    QToolButton* toolButton(Tool tool) const;
    std::int64_t currentStateCode() const { return currentStateCode_; }

    // What a host made again for the same plot takes over (its row left the view and came back): the axis
    // menu's visibility and, while the plot state is the same, the zoomed window.
    struct Memory {
        bool axisMenuShown = false;
        std::int64_t stateCode = 0;
        std::optional<PlotViewKind> kind;
        std::optional<PlotView::ZoomLimits> zoom;
    };
    Memory memory() const;
    void restore(const Memory& memory);
    std::int64_t previousStateCode() const { return previousStateCode_; }
    plotmodel::PlotType currentPlotType() const { return currentPlotType_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const plotmodel::PlotData& data);
    void rebuild();
    void placeChildren();
    void updateToolState();
    void toggleAxisMenu();
    void resetPlot();
    void toggleFFT();
    void toggleHistogram();

    PlotSource& source_;
    PlotViewFactory viewFactory_;
    plotmodel::PlotData data_;
    std::int64_t previousStateCode_ = 0;
    std::int64_t currentStateCode_ = 0;
    plotmodel::PlotType currentPlotType_ = plotmodel::PlotType::empty;
    bool showAxisMenu_ = false;
    bool built_ = false;

    QWidget* plotArea_;
    AxisMenu* axisMenu_;
    QPointer<PlotView> plotView_;
    QPointer<QWidget> shown_;
    QWidget* toolRow_;
    QToolButton* tools_[6] = {};
};

}  // namespace sondrix::plotlib
