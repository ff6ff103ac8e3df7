#pragma once
// The plot view of one downloaded data file: waits while a lock file sits in the file's folder, asks the plot
// engine for the recommended plots, makes one plot source per plot and shows them in the tile grid, which
// makes a plot's host only while its row is in view (a host made again takes over what the last one kept).
// Disposing of the explorer disposes of every plot it made, in order.
// THREADING: main thread only; the engine is reached through the plot sources.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "plotlib/plot_environment/plot_view.h"
#include "plotmodel/plot_state.h"

class QStackedWidget;

namespace sondrix::plotlib {

class FlexGrid;
class PlotEnviroment;
class PlotSource;

struct ExplorerFile {
    QString datasetUuid;
    QString fileKey;    // file uuid, "_", version id
    QString filePath;   // absolute local path
    QString htmlTitle;  // the dataset's caption, HTML built and escaped by its maker
};

// What the explorer needs of the plot engine for one file.
class PlotBackend {
public:
    virtual ~PlotBackend() = default;
    virtual QCoro::Task<std::vector<plotmodel::PlotState>> getRecommendedPlotStates() = 0;
    // Registers a plot of the state with the engine; throws when the engine refuses it.
    virtual std::unique_ptr<PlotSource> createSource(const plotmodel::PlotState& state) = 0;
};
using PlotBackendFactory = std::function<std::unique_ptr<PlotBackend>(const ExplorerFile& file)>;
// The plot engine's own: a plot manager for the file and one plot stream per plot.
PlotBackendFactory enginePlotBackend();

// The folder's lock file: one per folder, whatever the data file is called.
QString lockPathFor(const QString& filePath);
QString noPlottableItemsText(const QString& filePath);
QString waitingText();

class DataExplorer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLockPollMs = 60;
    static constexpr int kWaitingTextDelayMs = 500;

    DataExplorer(ExplorerFile file, PlotBackendFactory backend = enginePlotBackend(),
                 PlotViewFactory viewFactory = defaultPlotViewFactory(), QWidget* parent = nullptr);
    ~DataExplorer() override;

    const ExplorerFile& file() const { return file_; }
    bool isLoading() const { return loading_; }
    // One entry per plot, in order: its host while its row is in view, null otherwise.
    std::vector<PlotEnviroment*> hosts() const;
    std::size_t plotCount() const { return sources_.size(); }
    const std::vector<std::unique_ptr<PlotSource>>& sources() const { return sources_; }
    FlexGrid* grid() const { return grid_; }
    // The widget shown now: nothing (the first 500 ms of loading), the waiting text, the grid or the text for a
    // file without plots.
    QWidget* currentPage() const;
    QWidget* waitingPage() const { return waitingPage_; }
    QWidget* emptyPage() const { return emptyPage_; }

signals:
    void loaded();

private:
    QCoro::Task<> initPlotData();
    void showLoaded();
    PlotEnviroment* makeHost(std::size_t index);

    ExplorerFile file_;
    PlotBackendFactory backendFactory_;
    PlotViewFactory viewFactory_;
    std::vector<std::unique_ptr<PlotSource>> sources_;
    std::vector<QPointer<PlotEnviroment>> hosts_;
    std::vector<std::optional<PlotEnviroment::Memory>> memories_;
    bool loading_ = true;
    QStackedWidget* pages_;
    QWidget* blankPage_;
    QWidget* waitingPage_;
    QWidget* emptyPage_;
    FlexGrid* grid_ = nullptr;
    core::DelayTimer* waitingDelay_;
};

}  // namespace sondrix::plotlib
