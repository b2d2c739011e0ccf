/*
 * Runs the registered benchmarks, keeps one result for each, and prints every row's figure beside
 * its baseline with their ratio. The library fills the reporter's map while it runs; only
 * afterwards does the table look its rows up there through valueOf. A row therefore has to name a
 * benchmark exactly as keyOf spells it, or it is printed as not measured.
 */
#include "RatioTable.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace bench
{
    namespace
    {
        struct Result
        {
            double cpuNs = 0.0, realNs = 0.0;
            benchmark::UserCounters counters;
            bool isMedian = false;
        };

        std::string keyOf (const benchmark::BenchmarkReporter::Run& run)
        {
            // The library's full name also carries settings such as repetitions or threads, which
            // no row spells out. Only function and arguments count here: "Copy" with "64" gives
            // "Copy/64", so runs that differ only in those settings share a key.
            const auto& name = run.run_name;
            return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
        }

        // Prints the usual console table and keeps, for every benchmark, the
        // median of its repetitions (or its only run).
        class CollectingReporter final : public benchmark::ConsoleReporter
        {
        public:
            CollectingReporter() : ConsoleReporter (OO_Tabular) {}  // plain text, for logs

            void ReportRuns (const std::vector<Run>& runs) override
            {
                for (const auto& run : runs)
                {
                    // A failed run has no times worth keeping; its row then finds nothing, unless
                    // another repetition succeeded.
                    if (run.error_occurred)
                        continue;

                    // Aggregates also come as mean and deviation, which must not overwrite the
                    // median.
                    const auto median = run.run_type == Run::RT_Aggregate;
                    if (median && run.aggregate_name != "median")
                        continue;

                    auto& kept = results[keyOf (run)];
                    // A median replaces whatever is kept, but a single repetition never replaces a
                    // median, whichever is reported first.
                    if (kept.isMedian && ! median)
                        continue;

                    // The multiplier is the number of units in a second: for milliseconds 1000, so
                    // toNs is 1000000 and 2 ms are kept as 2000000 ns.
                    const auto toNs = 1.0e9 / benchmark::GetTimeUnitMultiplier (run.time_unit);
                    kept = { run.GetAdjustedCPUTime() * toNs, run.GetAdjustedRealTime() * toNs, run.counters, median };
                }

                // The base class gets all runs, including those skipped above, so the console
                // still shows errors and the other aggregates.
                ConsoleReporter::ReportRuns (runs);
            }

            std::map<std::string, Result> results;
        };

        std::optional<double> valueOf (const Figure& figure, const Row& row, const std::map<std::string, Result>& results)
        {
            // A constant is already in the row's unit, so the divisor is not applied.
            if (figure.source == Figure::Source::constant)
                return figure.constant;

            const auto found = results.find (figure.benchmark);
            if (found == results.end())
                return {};

            const auto& result = found->second;

            if (figure.source == Figure::Source::counter)
            {
                const auto counter = result.counters.find (figure.counter);
                if (counter == result.counters.end())
                    return {};
                return counter->second.value / row.divisor;
            }

            auto ns = figure.source == Figure::Source::cpuTime ? result.cpuNs : result.realNs;
            const auto frames = result.counters.find ("frames");
            // An iteration of 51200 ns over 512 frames costs 100 ns per frame; a divisor of 1000
            // then makes it 0.1. Without a positive count the time stays per iteration, which also
            // avoids dividing by zero.
            if (frames != result.counters.end() && frames->second.value > 0.0)
                ns /= frames->second.value;

            return ns / row.divisor;
        }

        std::string formatted (double value)
        {
            char text[32];
            const auto magnitude = std::abs (value);
            // Keeps about three significant digits: 123.4 becomes 123, 12.34 becomes 12.3, 1.234
            // becomes 1.23 and 0.01234 becomes 0.0123.
            std::snprintf (text, sizeof (text), magnitude >= 100.0 ? "%.0f" : magnitude >= 10.0 ? "%.1f" : magnitude >= 1.0 ? "%.2f" : "%.3g", value);
            return text;
        }

        std::string nameOf (const Figure& figure)
        {
            return figure.label.empty() ? figure.benchmark : figure.label;
        }
    }

    int runAndPrintTable (int argc, char** argv, const std::string& title, const std::vector<Row>& rows)
    {
        // Defaults first, so that the caller's own flags, parsed later, win.
        std::string repetitions = "--benchmark_repetitions=5";
        std::string interleaving = "--benchmark_enable_random_interleaving=true";
        std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";

        // The list holds pointers into the three strings above, which therefore have to outlive
        // the call of Initialize.
        std::vector<char*> args { argv[0], repetitions.data(), interleaving.data(), aggregatesOnly.data() };
        args.insert (args.end(), argv + 1, argv + argc);
        // Counted before the closing null is added, as argc does not count it either.
        auto numArgs = static_cast<int> (args.size());
        args.push_back (nullptr);

        benchmark::Initialize (&numArgs, args.data());
        // Initialize takes out the flags it knows, so whatever is left besides the program's name
        // is a mistake in the command line.
        if (benchmark::ReportUnrecognizedArguments (numArgs, args.data()))
            return 2;

        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();

        std::printf ("\n%s (medians; ratio = figure / baseline)\n", title.c_str());
        std::printf ("%-44s %12s %-10s %-34s %12s %9s  %-6s %s\n",
                     "figure", "value", "unit", "baseline", "value", "ratio", "goal", "");

        for (const auto& row : rows)
        {
            const auto figure = valueOf (row.figure, row, reporter.results);
            const auto baseline = valueOf (row.baseline, row, reporter.results);

            if (! figure || ! baseline)
            {
                std::printf ("%-44s (not measured in this run)\n", row.what.c_str());
                continue;
            }

            const auto ratio = *baseline != 0.0 ? *figure / *baseline : 0.0;
            std::string goal = "-", verdict;

            if (row.goalRatio > 0.0)
            {
                // The limit itself still meets the goal: 30 against 20 is a ratio of 1.5, which
                // meets 1.5 but not 1.2.
                goal = "<=" + formatted (row.goalRatio);
                verdict = ratio <= row.goalRatio ? "met" : "NOT MET";
            }

            const auto note = row.note ? row.note (*figure, *baseline) : std::string();

            std::printf ("%-44s %12s %-10s %-34s %12s %8sx  %-6s %-7s %s\n",
                         row.what.c_str(), formatted (*figure).c_str(), row.unit.c_str(),
                         nameOf (row.baseline).c_str(), formatted (*baseline).c_str(),
                         formatted (ratio).c_str(), goal.c_str(), verdict.c_str(), note.c_str());
        }

        std::fflush (stdout);
        return 0;
    }
}
