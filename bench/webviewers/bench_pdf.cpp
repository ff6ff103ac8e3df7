// The PDF viewer opening a file made to hurt: 100,000 pages, or one page of enormous size in a file of well
// under a kilobyte. Reported as the benchmark's time: the longest stall of the main thread (the widest gap
// between two turns of the event loop) from the viewer's creation until every page is measured and the
// first page is shown. Counters: the process's peak resident memory over that time (Linux: the peak is reset
// before each run) and the most the rendered pages held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench/main_thread_stall.h"
#include "support/pdf_file.h"
#include "webviewers/pdf_viewer.h"

using namespace sondrix::webviewers;
using sondrix::bench::longestStall;

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString pdfFile(int pages, const QByteArray& mediaBox)
{
    const QString path = folder().filePath(QStringLiteral("pages_%1_%2.pdf").arg(pages).arg(qHash(mediaBox)));
    if (!QFile::exists(path)) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(sondrix::testing::emptyPagesPdf(pages, mediaBox));
    }
    return path;
}

// Peak resident memory of this process in MiB since the last reset; 0 where unknown.
double peakResidentMib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void pdfOpen(benchmark::State& state, int pages, const QByteArray& mediaBox)
{
    const QString path = pdfFile(pages, mediaBox);
    for (auto _ : state) {
        resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        // The viewer's own creation counts as a stall too.
        auto viewer = std::make_unique<PDFViewerWidget>(path);
        viewer->resize(900, 700);
        viewer->show();
        const double created = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        PdfPageView* view = viewer->pageView();
        const double stall = longestStall([&] {
            return viewer->isOpened() && view->pagesSized() == viewer->pageCount() &&
                   (view->isRendered(0) || !view->pageMessage(0).isEmpty());
        });
        state.SetIterationTime(std::max(created, stall) / 1e3);
        state.counters["open_s"] = static_cast<double>(clock.elapsed()) / 1e3;
        state.counters["peak_rss_mib"] = peakResidentMib();
        state.counters["rendered_peak_mib"] = static_cast<double>(view->peakRenderedBytes()) / (1 << 20);
        state.PauseTiming();
        viewer.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK_CAPTURE(pdfOpen, pages100k, 100000, QByteArray("0 0 612 792"))
    ->Name("BM_PdfOpenStall/100000_pages")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(pdfOpen, hugePage, 1, QByteArray("0 0 30000 30000"))
    ->Name("BM_PdfOpenStall/huge_page")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
