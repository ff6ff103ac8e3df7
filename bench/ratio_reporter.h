#pragma once
// The console table of Google Benchmark, followed by the time ratio of each named pair of runs.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace sondrix::bench {

struct RatioPair {
    std::string label;
    std::string ours;    // full run name, e.g. "BM_X/0/real_time"
    std::string theirs;  // the reference
    double goal;         // the ratio we aim at or below
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}

    // Only the iterations count: with repetitions the aggregates (mean, stddev, cv) would overwrite them.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const RatioPair& p : pairs_) {
            const double ours = median(p.ours);
            const double theirs = median(p.theirs);
            if (theirs > 0) {
                std::printf("%s: ours %.1f us, reference %.1f us, ratio %.2f (goal <= %.2f)\n", p.label.c_str(), ours,
                            theirs, ours / theirs, p.goal);
            }
        }
    }

private:
    double median(const std::string& name)
    {
        std::vector<double>& v = times_[name];
        if (v.empty()) {
            return 0;
        }
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    std::vector<RatioPair> pairs_;
    std::map<std::string, std::vector<double>> times_;
};

// Whether the table goes to the console (the ratio lines belong to it); the comparison script reads JSON.
inline bool consoleFormat(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") {
            return false;
        }
    }
    return true;
}

}  // namespace sondrix::bench
