#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Every benchmark program ends with one table: each figure next to a baseline
// measured in the same run, and their ratio. Absolute times on a shared
// machine say little; the ratios are what to read.
namespace bench
{
    // Where a figure comes from.
    struct Figure
    {
        enum class Source { cpuTime, realTime, counter, constant };

        std::string benchmark;           // "Name/arg", as registered
        Source source = Source::cpuTime;
        std::string counter = {};        // for Source::counter
        double constant = 0.0;           // for Source::constant, in the row's unit
        std::string label = {};          // shown instead of the benchmark's name

        static Figure cpu (std::string name)                      { return { std::move (name) }; }
        static Figure wall (std::string name)                     { return { std::move (name), Source::realTime }; }
        static Figure count (std::string name, std::string which) { return { std::move (name), Source::counter, std::move (which) }; }
        static Figure fixed (double value, std::string label)     { return { {}, Source::constant, {}, value, std::move (label) }; }
    };

    // One line of the table. Times are taken per iteration in nanoseconds and,
    // when the benchmark sets a counter "frames", per sample frame; then divided
    // by `divisor` into `unit`. Counters are divided by `divisor` as they are.
    struct Row
    {
        std::string what;
        Figure figure, baseline;
        std::string unit = "ns/frame";
        double divisor = 1.0;
        double goalRatio = 0.0;          // the most the ratio may be; 0 for none
        std::function<std::string (double figure, double baseline)> note = {};
    };

    // Runs the registered benchmarks (five repetitions, randomly interleaved,
    // medians reported, unless the command line says otherwise) and prints the
    // table. Returns the process's exit code; unmet goals do not fail it.
    int runAndPrintTable (int argc, char** argv, const std::string& title, const std::vector<Row>& rows);
}
