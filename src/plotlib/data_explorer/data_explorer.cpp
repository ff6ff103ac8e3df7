/*
 * Loads the plots of one data file and moves a stack of pages from blank, through a waiting text
 * if loading is slow, to a grid or a "nothing to plot" text. The constructor builds the pages and
 * starts a coroutine that waits for the lock, queries the backend and fills sources_. Then
 * showLoaded sizes hosts_ and memories_ to match and creates the grid, which calls back by index
 * to make and release hosts. The three vectors therefore have to stay aligned.
 */
#include "plotlib/data_explorer/data_explorer.h"

#include <chrono>
#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/delay_timer.h"
#include "core/record_log.h"
#include "plotengine/client/plot_client.h"
#include "plotlib/grid/flex_grid.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "plotlib/plot_environment/plot_source.h"

namespace sondrix::plotlib {

namespace {

core::NamedLogger& log()
{
    return core::NamedLogger::get(QStringLiteral("data_explorer"));
}

class EnginePlotBackend : public PlotBackend {
public:
    explicit EnginePlotBackend(const ExplorerFile& file)
        : manager_(file.datasetUuid, file.fileKey, file.filePath, file.htmlTitle)
    {
    }

    QCoro::Task<std::vector<plotmodel::PlotState>> getRecommendedPlotStates() override
    {
        return manager_.getRecommendedPlotStates();
    }

    std::unique_ptr<PlotSource> createSource(const plotmodel::PlotState& state) override
    {
        auto stream = std::make_unique<plotengine::PlotStream>(manager_.datasetId, manager_.fileId, manager_.title,
                                                               manager_.collectionId, state);
        // The manager gets only a raw pointer, as ownership goes to the returned source. The entry
        // has to be made before the move below empties stream.
        manager_.streams[stream->plotId()] = stream.get();
        return std::make_unique<EnginePlotSource>(std::move(stream));
    }

private:
    plotengine::NetCDF4PlotManager manager_;
};

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" in a file name from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

PlotBackendFactory enginePlotBackend()
{
    return [](const ExplorerFile& file) -> std::unique_ptr<PlotBackend> {
        return std::make_unique<EnginePlotBackend>(file);
    };
}

QString lockPathFor(const QString& filePath)
{
    // The data file's own name plays no part: "/data/a.h5" and "/data/b.h5" both give
    // "/data/.lock".
    return QFileInfo(filePath).dir().filePath(QStringLiteral(".lock"));
}

QString noPlottableItemsText(const QString& filePath)
{
    return QStringLiteral("The HDF5 file (") + QFileInfo(filePath).fileName() +
           QStringLiteral(") does not contain items that can be plotted.");
}

QString waitingText()
{
    return QStringLiteral(
        "Please sit tight,\nthe HDF5 file is being created,\nwaiting for the lock to be released...\n -- if this takes "
        "longer than a few seconds, something went wrong :/ --");
}

// pages_ is declared ahead of the three pages, so it already exists when they take it as their
// parent.
DataExplorer::DataExplorer(ExplorerFile file, PlotBackendFactory backend, PlotViewFactory viewFactory, QWidget* parent)
    : QWidget(parent),
      file_(std::move(file)),
      backendFactory_(std::move(backend)),
      viewFactory_(std::move(viewFactory)),
      pages_(new QStackedWidget(this)),
      blankPage_(new QWidget(pages_)),
      waitingPage_(new QWidget(pages_)),
      emptyPage_(new QWidget(pages_)),
      waitingDelay_(new core::DelayTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    auto* waiting = new QVBoxLayout(waitingPage_);
    waiting->addStretch();
    auto* progress = new QProgressBar(waitingPage_);
    // An empty range makes Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(200);
    waiting->addWidget(progress, 0, Qt::AlignHCenter);
    waiting->addSpacing(20);
    waiting->addWidget(centredText(waitingText(), waitingPage_));
    waiting->addStretch();

    auto* empty = new QVBoxLayout(emptyPage_);
    empty->addWidget(centredText(noPlottableItemsText(file_.filePath), emptyPage_));

    pages_->addWidget(blankPage_);
    pages_->addWidget(waitingPage_);
    pages_->addWidget(emptyPage_);
    pages_->setCurrentWidget(blankPage_);

    waitingDelay_->setSingleShot(true);
    waitingDelay_->setInterval(kWaitingTextDelayMs);
    connect(waitingDelay_, &core::DelayTimer::timeout, this, [this] {
        if (loading_) {
            pages_->setCurrentWidget(waitingPage_);
        }
    });
    // Started before initPlotData, because that coroutine runs at once up to its first suspension
    // and may already reach showLoaded, which stops this timer.
    waitingDelay_->start();

    log().info(QStringLiteral("DataExplorer: started for dataset uuid ") + file_.datasetUuid +
               QStringLiteral(" with filename ") + file_.filePath + QStringLiteral(" (uuid: ") + file_.fileKey +
               QStringLiteral(")"));
    initPlotData();
}

// The grid is deleted by hand because QWidget's destructor would delete it only after the members
// are gone, while the hosts refer to objects in sources_ and the grid's callbacks use this object.
// While loading, grid_ is null and the delete does nothing.
DataExplorer::~DataExplorer()
{
    // The hosts follow the sources: they go first, then every plot in order.
    delete grid_;
    grid_ = nullptr;
    for (auto& source : sources_) {
        log().info(QStringLiteral("disposing plot stream, with plotId ") + QString::number(source->plotId()));
        source.reset();
    }
}

std::vector<PlotEnviroment*> DataExplorer::hosts() const
{
    std::vector<PlotEnviroment*> shown;
    shown.reserve(hosts_.size());
    for (const QPointer<PlotEnviroment>& host : hosts_) {
        shown.push_back(host.data());
    }
    return shown;
}

PlotEnviroment* DataExplorer::makeHost(std::size_t index)
{
    auto* host = new PlotEnviroment(*sources_[index], viewFactory_);
    if (memories_[index]) {
        host->restore(*memories_[index]);
    }
    // hosts_ only tracks the widget: the QPointer turns null by itself if the host is deleted
    // elsewhere.
    hosts_[index] = host;
    return host;
}

QWidget* DataExplorer::currentPage() const
{
    return pages_->currentWidget();
}

QCoro::Task<> DataExplorer::initPlotData()
{
    QPointer<DataExplorer> self(this);
    // The explorer can be deleted during any co_await, so the coroutine works on its own copies
    // and tests self after resuming, before it touches a member.
    const ExplorerFile file = file_;
    const PlotBackendFactory factory = backendFactory_;
    try {
        const QString lockPath = lockPathFor(file.filePath);
        const auto pause = std::chrono::milliseconds(kLockPollMs);
        // The wait has no time limit; the waiting text stays up for as long as the lock file
        // exists.
        while (QFileInfo::exists(lockPath)) {
            co_await core::sleepFor(pause);
            if (!self) {
                co_return;  // disposed while waiting: no plots were made
            }
            log().info(QStringLiteral("waiting for file lock to be released..."));
        }
        std::unique_ptr<PlotBackend> backend = factory(file);
        const std::vector<plotmodel::PlotState> states = co_await backend->getRecommendedPlotStates();
        if (!self) {
            co_return;  // disposed during the query: no plot is registered for it
        }
        // The hosts come with their rows, as these scroll into view.
        for (const plotmodel::PlotState& state : states) {
            // Nothing in this loop suspends, so the one test of self above covers all the pushes.
            sources_.push_back(backend->createSource(state));
        }
        log().info(QStringLiteral("Finished init of plotData for dataset with uuid ") + file.datasetUuid +
                   QStringLiteral(" with filename ") + file.filePath + QStringLiteral(" (uuid: ") + file.fileKey +
                   QStringLiteral(")"));
    } catch (const std::exception& e) {
        // Shown as the hosts made so far, or the text for a file without plots.
        log().severe(QStringLiteral("Could not load the plots of ") + file.filePath, QString::fromUtf8(e.what()));
    } catch (...) {
        log().severe(QStringLiteral("Could not load the plots of ") + file.filePath);
    }
    // Reached after success and failure alike. The test is repeated because an exception can also
    // come out of a co_await during which the explorer was deleted.
    if (self) {
        showLoaded();
    }
}

void DataExplorer::showLoaded()
{
    loading_ = false;
    waitingDelay_->stop();
    if (sources_.empty()) {
        pages_->setCurrentWidget(emptyPage_);
    } else {
        // Both vectors get their full size before the grid exists, since its callbacks index them
        // without growing them.
        hosts_.assign(sources_.size(), nullptr);
        memories_.assign(sources_.size(), std::nullopt);
        grid_ = new FlexGrid(
            sources_.size(), [this](std::size_t i) { return makeHost(i); },
            [this](std::size_t i, QWidget*) {
                // Runs when the grid gives up a host. Its memory is taken while the host is still
                // there, and makeHost hands it to the next host at the same index.
                if (i < hosts_.size() && hosts_[i]) {
                    memories_[i] = hosts_[i]->memory();
                    hosts_[i] = nullptr;
                }
            },
            pages_);
        pages_->addWidget(grid_);
        pages_->setCurrentWidget(grid_);
    }
    // Emitted last, so that a listener finds isLoading() false and the final page in place.
    emit loaded();
}

}  // namespace sondrix::plotlib
