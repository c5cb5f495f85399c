#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

// Prints the usual console table and keeps each benchmark's real time per iteration (the median
// when it was repeated), by name and arguments without the option suffixes ("BM_Step/1000000/0"),
// so that main can print the ratios against the baselines measured in the same run as its last lines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal: in a pipe or a file the escapes would start the lines that tools
    // read.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                times[keyOf(run)] = run.GetAdjustedRealTime();
        }
    }

    // 0 when the benchmark did not run (filtered out, say).
    double time(const std::string& name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }

    double ratio(const std::string& measured, const std::string& floor) const
    {
        const double a = time(measured), b = time(floor);
        return a > 0.0 && b > 0.0 ? a / b : 0.0;
    }

    // "ratio LABEL R", when both ran.
    void printRatio(const char* label, const std::string& measured, const std::string& floor) const
    {
        const double r = ratio(measured, floor);
        if (r > 0.0)
            std::printf("ratio %s %.3f\n", label, r);
    }

private:
    static std::string keyOf(const Run& run)
    {
        const std::string& args = run.run_name.args;
        return run.run_name.function_name + (args.empty() ? "" : "/" + args);
    }

    std::map<std::string, double> times;
};
