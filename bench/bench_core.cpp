// Record-log formatting: the whole cost of a log line is paid in the flush. Opening a damaged box file:
// 100 MB of random bytes, and a file whose every other byte starts a frame header that holds (goal: under
// a second for the random bytes; the crafted file is the worst case, a header at every offset).
#include <cstring>
#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/box_store.h"
#include "core/sondrix_logger.h"

using namespace sondrix::core;

static void BM_FormatRecordLine(benchmark::State& state)
{
    LogItem item{LogRecord{QStringLiteral("hdf5"), LogLevel::Warning, QStringLiteral("Failed to read dataset /x/y"),
                           Clock::system().now(), std::nullopt, std::nullopt},
                 std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Log2File::formatItem(item));
    }
}
BENCHMARK(BM_FormatRecordLine);

static QByteArray damagedBoxBytes(int kind, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (kind == 0) {
        std::mt19937_64 random(7);
        for (qsizetype i = 0; i + 8 <= size; i += 8) {
            const std::uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i % 2 == 0 ? 1 : 0);
        }
    }
    return bytes;
}

static void BM_OpenDamagedBox(benchmark::State& state)
{
    const QByteArray bytes = damagedBoxBytes(static_cast<int>(state.range(0)), state.range(1) * 1024 * 1024);
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dir.path()).removeRecursively();
        BoxStore store;
        store.init(dir.path());
        QDir().mkpath(dir.path());
        {
            QFile f(BoxStore::boxFilePath(dir.path(), QStringLiteral("b")));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.openBox(QStringLiteral("b")).size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_OpenDamagedBox)
    ->ArgNames({"crafted", "MB"})
    ->Args({0, 100})
    ->Args({1, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
