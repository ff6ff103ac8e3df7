// Scrolling the dataset list through 10,000 loaded datasets: every step moves the list by three rows (a wheel
// notch), builds the tiles that come into view and paints the list. The longest step is the frame the window
// could not draw in time; it is reported as the benchmark's time. Counter: the most tiles alive at once.
#include <algorithm>
#include <chrono>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include "browser/ds_list_controller.h"
#include "browser/ds_list_notifier.h"
#include "ui/browser/list/measurement_list.h"

namespace {

using sondrix::browser::DatasetDB;
using sondrix::browser::DatasetDBPtr;
using sondrix::ui::browserlist::MeasurementList;

// Both sides answer nothing more: the held datasets are the whole list.
class HeldOnly : public sondrix::browser::DsListSources {
public:
    bool hasScope() const override { return true; }
    bool isConnected() const override { return false; }
    QCoro::Task<std::vector<DatasetDBPtr>> local(std::optional<QDateTime>, std::optional<qint64>,
                                                 std::optional<qint64>) override
    {
        // co_return is what makes this a coroutine; a plain return of a vector would not give the
        // Task that the interface asks for.
        co_return std::vector<DatasetDBPtr>{};
    }
    QCoro::Task<std::vector<DatasetDBPtr>> remote(std::optional<QDateTime>, std::optional<qint64>,
                                                  std::optional<qint64>) override
    {
        co_return std::vector<DatasetDBPtr>{};
    }
};

// Builds `count` datasets, newest first: dataset i was collected i minutes before the first one
// and carries the id i + 1.
std::vector<DatasetDBPtr> datasets(int count)
{
    std::vector<DatasetDBPtr> out;
    out.reserve(std::size_t(count));
    const qint64 base = 1'768'003'200'000'000;
    for (int i = 0; i < count; ++i) {
        sondrix::localdb::DatasetScopeFileAttr b;
        b.dataset.id = i + 1;
        // Zero padding to twelve digits keeps the uuid's form and makes it unique: i = 42 ends in
        // 000000000042.
        b.dataset.uuid = QStringLiteral("aaaaaaaa-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        b.dataset.name = QStringLiteral("Cooldown run %1 of the NbTi sample").arg(i);
        // The cast comes before the product: 9,999 * 60,000,000 microseconds does not fit a 32-bit
        // int.
        b.dataset.collected = sondrix::core::fromEpochMicros(base - qint64(i) * 60'000'000);
        b.dataset.created = b.dataset.collected;
        b.dataset.modified = b.dataset.collected;
        b.dataset.synchronized = true;
        b.scope.id = 1;
        b.scope.uuid = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001");
        b.scope.name = QStringLiteral("lab");
        // Values repeat as in a real lab: dataset 20 gets NbTi-3 and, on the next line, fridge 2.
        b.datasetAttrs.set(QStringLiteral("sample"), QStringLiteral("NbTi-%1").arg(i % 17));
        b.datasetAttrs.set(QStringLiteral("setup"), QStringLiteral("fridge %1").arg(i % 3));
        out.push_back(DatasetDB::fromLocalDataset(std::move(b)));
    }
    return out;
}

void datasetListScroll(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto held = datasets(count);
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the view, which is given a raw pointer to it, so the list outlives the
        // view.
        sondrix::browser::DsListNotifier list;
        list.addDatasets(held);
        sondrix::ui::browserlist::MeasurementListOptions options;
        options.list = &list;
        options.sources = std::make_shared<HeldOnly>();
        options.selection = nullptr;
        options.intervalMs = 3'600'000;
        auto view = std::make_unique<MeasurementList>(options);
        view->resize(380, 900);
        view->show();
        QElapsedTimer wait;
        wait.start();
        // Rows arrive through the event loop. The limit of ten seconds, shared with the next wait,
        // keeps a list that never fills from hanging the run.
        while (view->shownCount() < count && wait.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        // Until the layout gives the bar a range its maximum is 0, and the scroll below would stop
        // after one frame.
        while (bar->maximum() == 0 && wait.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.ResumeTiming();

        const int step = 3 * MeasurementList::rowHeight();
        qint64 longest = 0;
        std::size_t mostTiles = 0;
        QElapsedTimer clock;
        // The maximum is read again at each step, so a range that changes on the way is followed.
        // With a maximum of 100 and a step of 30 the values are 0, 30, 60 and 90.
        for (int value = 0; value <= bar->maximum(); value += step) {
            clock.restart();
            bar->setValue(value);
            // repaint() paints at once, where update() would only queue it, so the painting falls
            // inside the measured step.
            view->repaint();
            // With no exec() loop running, processEvents() holds back deferred deletes; they have
            // to be sent by hand.
            QCoreApplication::processEvents();
            // What the event loop does after the frame: the tiles scrolled out go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            longest = std::max(longest, clock.nsecsElapsed());
            mostTiles = std::max(mostTiles, view->tiles().size());
        }
        // Nanoseconds to the seconds the library expects: 16,000,000 becomes 0.016 and is printed
        // as 16 ms.
        state.SetIterationTime(double(longest) / 1e9);
        state.counters["tiles"] = double(mostTiles);
        // A count below the argument shows that the wait ran out before the list was full.
        state.counters["rows"] = double(view->shownCount());
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

}  // namespace

// Manual time makes the longest step the reported figure. More iterations would average several
// longest steps.
BENCHMARK(datasetListScroll)
    ->Name("BM_DatasetListScrollStall")
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
