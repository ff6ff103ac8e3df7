// Record-log formatting: the whole cost of a log line is paid in the flush.
#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
