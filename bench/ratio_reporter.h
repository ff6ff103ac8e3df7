#pragma once
// The console table of Google Benchmark, followed by the time ratio of each named pair of runs.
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

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const RatioPair& p : pairs_) {
            const double ours = times_[p.ours];
            const double theirs = times_[p.theirs];
            if (theirs > 0) {
                std::printf("%s: ours %.1f us, reference %.1f us, ratio %.2f (goal <= %.2f)\n", p.label.c_str(), ours,
                            theirs, ours / theirs, p.goal);
            }
        }
    }

private:
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> times_;
};

}  // namespace sondrix::bench
