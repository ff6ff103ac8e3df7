// The longest main-thread stall while a viewer opens a large file (bench/main_thread_stall.h), reported as
// the benchmark's time.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/main_thread_stall.h"
#include "ui/viewers/file_visualizer.h"
#include "ui/viewers/image/image_viewer.h"
#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/text/code_highlighter.h"
#include "ui/viewers/text/code_viewer_widget.h"
#include "ui/viewers/text/markdown_viewer_widget.h"
#include "ui/viewers/text/simple_text_viewer.h"

using namespace sondrix::ui::viewers;
using sondrix::bench::longestStall;

namespace {

// Created at the first call and removed with its files at exit, so the test files below are
// written once per process and shared by later runs.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// About `bytes` of JSON: records with nested maps, lists, numbers and texts.
QString jsonFile(qint64 bytes)
{
    // The size is part of the name, so a benchmark with another argument gets its own file.
    const QString path = folder().filePath(QStringLiteral("big_%1.json").arg(bytes));
    if (QFile::exists(path)) {
        return path;
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("{\"records\": [");
    qint64 written = 0;
    // Only the records are counted, so the file ends up larger than `bytes` by less than one
    // record plus the opening and closing text.
    for (int i = 0; written < bytes; ++i) {
        // The comma goes before a record, and the first has none, so no trailing comma is left.
        // Record 3 has the name "sample 3" and the value 0.75.
        const QByteArray record =
            QByteArray(i ? "," : "") + "{\"id\": " + QByteArray::number(i) + ", \"name\": \"sample " +
            QByteArray::number(i) + "\", \"value\": " + QByteArray::number(i * 0.25) +
            ", \"ok\": true, \"tags\": [\"a\", \"b\", \"c\"], \"pos\": {\"x\": 1.5, \"y\": -2, \"z\": null}}";
        out.write(record);
        written += record.size();
    }
    // NaN is not standard JSON, so the parser has to accept it, and it meets it only after all the
    // records.
    out.write("], \"v\": NaN}");
    return path;
}

// Writes equal lines of exactly `lineLength` bytes, newline included, until `bytes` is reached.
// The name alone decides whether an existing file is reused, so another size or line length needs
// another name.
QString textFile(const QString& name, qint64 bytes, int lineLength)
{
    const QString path = folder().filePath(name);
    if (QFile::exists(path)) {
        return path;
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    QByteArray line = "def f(x): return 'text' # comment ";
    // Overshoots, then cuts: for a length of 100 the 34-byte start grows by 11 at a time to 100,
    // is cut to 99, and the newline makes it 100 again.
    while (line.size() < lineLength - 1) {
        line += "x = x + 1; ";
    }
    line.truncate(lineLength - 1);
    line += '\n';
    for (qint64 written = 0; written < bytes; written += line.size()) {
        out.write(line);
    }
    return path;
}

// About `bytes` of Markdown: headings, paragraphs with emphasis and links, lists, code blocks and tables.
QString markdownFile(qint64 bytes)
{
    const QString path = folder().filePath(QStringLiteral("big.md"));
    if (QFile::exists(path)) {
        return path;
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    // The size is checked between sections, so the last one is written whole and the file may pass
    // `bytes` by part of a section.
    for (int i = 0; out.size() < bytes; ++i) {
        out.write("## Section " + QByteArray::number(i) +
                  "\n\nA paragraph with *emphasis*, **strong text**, `code` and a [link](https://example.org/" +
                  QByteArray::number(i) +
                  ").\n\n- first item\n- second item\n  - nested item\n\n"
                  "```\nfor i in range(10):\n    print(i)\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
    }
    return path;
}

// A photo-sized PNG of 6000 x 4000 pixels with content that does not compress to nothing.
QString imageFile()
{
    const QString path = folder().filePath(QStringLiteral("big.png"));
    if (QFile::exists(path)) {
        return path;
    }
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // RGB32 holds one QRgb per pixel, so a row can be written directly; a setPixel() call for
        // each of 24 million pixels would be much slower.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The masks keep each channel within 0 to 255. The pixel at x = 3, y = 2 gets red 23,
            // green 1 and blue 0.
            line[x] = qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, ((x * y) >> 5) & 0xFF);
        }
    }
    // PNG is lossless: the quality number changes the compression and the file's size, not the
    // pixels.
    image.save(path, "PNG", 1);
    return path;
}

// Measures two phases, loading the file and then filling the explorer once the view is shown, and
// reports the worse stall of the two.
void jsonOpen(benchmark::State& state)
{
    // The argument counts MiB: 50 becomes 52,428,800 bytes.
    const QString path = jsonFile(state.range(0) << 20);
    for (auto _ : state) {
        auto view = std::make_unique<JsonFileView>(path);
        view->resize(900, 700);
        const double stall = longestStall([&] { return view->isLoaded(); });
        view->show();
        // Asked for after loading has ended. If there is no explorer of this type the cast gives
        // null, the second wait ends at once and the node count is 0.
        auto* explorer = qobject_cast<JsonExplorerWidget*>(view->explorer());
        const double shown = longestStall([&] { return !explorer || explorer->isLoaded(); });
        // The larger, not the sum, since the two stalls are separate gaps: 40 ms and 120 ms give
        // 0.12 s.
        state.SetIterationTime(std::max(stall, shown) / 1e3);
        state.counters["nodes"] = explorer ? static_cast<double>(explorer->store()->allNodes().size()) : 0;
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void textOpen(benchmark::State& state)
{
    // Written before the loop, so making the file is not part of the stall.
    const QString path = textFile(QStringLiteral("big.txt"), 20 << 20, 100);
    for (auto _ : state) {
        auto view = std::make_unique<SimpleTextFileViewer>(path);
        view->resize(900, 700);
        view->show();
        state.SetIterationTime(longestStall([&] { return view->isLoaded(); }) / 1e3);
    }
}

// A code file of at most 500 lines is coloured: 20 MB in 500 lines of 41 kB each.
void codeOpen(benchmark::State& state)
{
    // 20,971,520 bytes in lines of 41,984 make 499.5 lines, rounded up to 500. Lines of 41,943
    // bytes would already need 501 and pass the limit.
    const QString path = textFile(QStringLiteral("big.py"), 20 << 20, 41 * 1024);
    for (auto _ : state) {
        auto view = std::make_unique<CodeViewerWidget>(path);
        view->resize(900, 700);
        view->show();
        // Waits for the colouring as well as the text. The null check has to come before isDone(),
        // as there may be no highlighter.
        state.SetIterationTime(
            longestStall([&] { return view->isLoaded() && view->highlighter() && view->highlighter()->isDone(); }) /
            1e3);
    }
}

void markdownOpen(benchmark::State& state)
{
    const QString path = markdownFile(1 << 20);
    for (auto _ : state) {
        auto view = std::make_unique<MarkdownViewerWidget>(path);
        view->resize(900, 700);
        view->show();
        state.SetIterationTime(longestStall([&] { return view->isLoaded(); }) / 1e3);
    }
}

void imageOpen(benchmark::State& state)
{
    const QString path = imageFile();
    for (auto _ : state) {
        auto view = std::make_unique<ImageViewer>(path, nullptr, nullptr);
        view->resize(900, 700);
        view->show();
        // An error ends the wait too; otherwise a failed decode would leave the condition false
        // for good.
        state.SetIterationTime(longestStall([&] { return view->isDecoded() || !view->errorText().isEmpty(); }) / 1e3);
    }
}

}  // namespace

// Arg(50) is the file size in MiB that jsonOpen reads through range(0); the other benchmarks fix
// their sizes themselves.
BENCHMARK(jsonOpen)->Name("BM_JsonOpenStall")->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(textOpen)->Name("BM_TextOpenStall")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(codeOpen)->Name("BM_CodeOpenStall")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(markdownOpen)->Name("BM_MarkdownOpenStall")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(imageOpen)->Name("BM_ImageOpenStall")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
