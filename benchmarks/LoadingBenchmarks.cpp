// Loading, through our own VST3 host layer: load the bundle, create and
// initialise component and controller, activate and process the first block.
// Side by side with the framework's example gain plug-in, built from its own
// tree in the same build with the same settings.
//
// The framework keeps process-wide machinery (its message thread among it)
// alive only while an instance lives, so one load can cost very different
// amounts. Three cases are measured for both plug-ins:
//   cold      the first load in a fresh process (a child process per sample);
//   warm      another instance of the same plug-in while one lives;
//   relaunch  a new instance after every other one was closed, module loaded.
// Memory: resident set and heap in use added per instance while 16 live, and
// what the module and its first instance add; each in a fresh process.
// Idle: what the threads the plug-in started cost while 1 or 16 active
// instances sit with nothing to do, in a host that lends its run loop only to
// an editor's view (so the framework runs its messages on a thread of its own):
// wake-ups and CPU time per second; each in a fresh process.

#include "PlugInThreads.h"
#include "PluginInstance.h"
#include "support/RatioTable.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace Steinberg;
    using Clock = std::chrono::steady_clock;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int instancesForMemory = 16;
    constexpr auto idleSettling = std::chrono::milliseconds (1000);
    constexpr auto idleMeasured = std::chrono::milliseconds (3000);
    constexpr double idleWakeUpsGoal = 20.0;  // per second, the whole process

    struct PlugIn
    {
        const char* name;
        const char* binary;  // Name.vst3/Contents/<arch>-linux/Name.so

        // The bundle folder, as a host is pointed at it.
        std::string bundle() const { return vst3host::Vst3Module::bundleOfBinary (binary); }
    };

    const PlugIn plugIns[] { { "LumoDrave", LUMODRAVE_VST3_BINARY }, { "ExampleGain", EXAMPLE_GAIN_VST3_BINARY } };

    // The host context outlives every module: factories keep it until they go.
    vst3host::HostContext& host()
    {
        static vst3host::HostContext context { "LumoDrave benchmark host" };
        return context;
    }

    // One instance as a host inserts it: stereo on every audio bus, 32-bit
    // processing at 48 kHz, active, and one block processed while playing.
    std::unique_ptr<vst3host::PluginInstance> insert (vst3host::Vst3Module& module, std::string& whyNot,
                                                      vst3host::HostContext& context = host())
    {
        auto instance = vst3host::PluginInstance::create (module, context, &whyNot);
        if (instance == nullptr)
            return {};

        auto& component = instance->component();
        std::vector<Vst::SpeakerArrangement> inputs (static_cast<size_t> (component.getBusCount (Vst::kAudio, Vst::kInput)), Vst::SpeakerArr::kStereo);
        std::vector<Vst::SpeakerArrangement> outputs (static_cast<size_t> (component.getBusCount (Vst::kAudio, Vst::kOutput)), Vst::SpeakerArr::kStereo);
        instance->setBusArrangements (inputs, outputs);

        if (instance->setupProcessing (sampleRate, blockSize) != kResultOk || instance->start() != kResultOk)
        {
            whyNot = "the instance did not set up or activate";
            return {};
        }

        auto block = instance->makeBlock (blockSize);
        if (instance->process (block, vst3host::PluginInstance::Transport { 120.0, 0.0, true }) != kResultOk)
        {
            whyNot = "the first block was refused";
            return {};
        }

        return instance;
    }

    void destroy (std::unique_ptr<vst3host::PluginInstance>& instance)
    {
        instance.reset();
        host().runPending();
    }

    // CPU time of the whole process, every thread: what loading costs apart
    // from the time the framework's threads spend waiting for each other.
    double processCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
    }

    double residentBytes()
    {
        long pages = 0, resident = 0;
        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }
        return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE));
    }

    double heapBytesInUse()
    {
        const auto info = mallinfo2();
        return static_cast<double> (info.uordblks + info.hblkhd);
    }

    //==============================================================================
    // The child process's side: one measurement, printed as numbers on one line.

    // Prints: seconds for the first load, the process's CPU seconds for it,
    // then resident and heap bytes it added.
    int probeColdLoad (const std::string& bundle)
    {
        host();
        const auto resident = residentBytes(), heap = heapBytesInUse();
        std::string whyNot;

        const auto start = Clock::now();
        const auto cpuStart = processCpuSeconds();
        auto module = vst3host::Vst3Module::load (bundle, &whyNot);
        auto instance = module != nullptr ? insert (*module, whyNot) : nullptr;
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        const auto cpuSeconds = processCpuSeconds() - cpuStart;

        if (instance == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", bundle.c_str(), whyNot.c_str());
            return 1;
        }

        std::printf ("%.9f %.9f %.0f %.0f\n", seconds, cpuSeconds, residentBytes() - resident, heapBytesInUse() - heap);
        destroy (instance);
        return 0;
    }

    // Prints: resident and heap bytes added per instance while many live.
    int probeMemory (const std::string& bundle)
    {
        std::string whyNot;
        host();
        auto module = vst3host::Vst3Module::load (bundle, &whyNot);
        auto first = module != nullptr ? insert (*module, whyNot) : nullptr;

        if (first == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", bundle.c_str(), whyNot.c_str());
            return 1;
        }

        const auto resident = residentBytes(), heap = heapBytesInUse();
        std::vector<std::unique_ptr<vst3host::PluginInstance>> more;

        for (int i = 0; i < instancesForMemory; ++i)
            if (auto instance = insert (*module, whyNot))
                more.push_back (std::move (instance));

        if (more.size() != static_cast<size_t> (instancesForMemory))
            return 1;

        std::printf ("%.0f %.0f\n", (residentBytes() - resident) / instancesForMemory, (heapBytesInUse() - heap) / instancesForMemory);

        for (auto& instance : more)
            destroy (instance);
        destroy (first);
        return 0;
    }

    // Prints: wake-ups per second and CPU seconds per second of the threads the
    // plug-in started, while `count` active instances idle.
    int probeIdle (const std::string& bundle, int count)
    {
        vst3host::PlugInThreads threads;  // before loading: the host's own
        vst3host::HostContext viewsOnly { "LumoDrave benchmark host", vst3host::HostContext::RunLoopOffer::onlyToViews };
        std::string whyNot;
        auto module = vst3host::Vst3Module::load (bundle, &whyNot);
        std::vector<std::unique_ptr<vst3host::PluginInstance>> instances;

        for (int i = 0; module != nullptr && i < count; ++i)
            if (auto instance = insert (*module, whyNot, viewsOnly))
                instances.push_back (std::move (instance));

        if (instances.size() != static_cast<size_t> (count))
        {
            std::fprintf (stderr, "%s: %s\n", bundle.c_str(), whyNot.c_str());
            return 1;
        }

        viewsOnly.runFor (idleSettling);
        threads.startCounting();
        viewsOnly.runFor (idleMeasured);
        const auto usage = threads.sinceStart();
        const auto seconds = std::chrono::duration<double> (idleMeasured).count();

        std::printf ("%.3f %.9f\n", static_cast<double> (usage.wakeUps) / seconds, usage.cpuSeconds / seconds);
        instances.clear();
        viewsOnly.runPending();
        return 0;
    }

    //==============================================================================
    // The parent's side.

    std::string ownExecutable()
    {
        char path[4096] = {};
        const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return length > 0 ? std::string (path, static_cast<size_t> (length)) : std::string();
    }

    // Runs this program again in probe mode and reads the numbers it prints.
    bool runProbe (const char* mode, const PlugIn& plugIn, double* values, int count, const std::string& extraArgument = {})
    {
        const auto command = "'" + ownExecutable() + "' " + mode + " '" + plugIn.bundle() + "' " + extraArgument;
        auto* child = popen (command.c_str(), "r");
        if (child == nullptr)
            return false;

        int read = 0;
        while (read < count && std::fscanf (child, "%lf", values + read) == 1)
            ++read;

        return pclose (child) == 0 && read == count;
    }

    void coldLoad (benchmark::State& state, PlugIn plugIn)
    {
        for (auto _ : state)
        {
            double values[4] {};
            if (! runProbe ("--probe-cold", plugIn, values, 4))
            {
                state.SkipWithError ("the probe process failed");
                break;
            }
            state.SetIterationTime (values[0]);
            state.counters["cpu_ns"] = values[1] * 1.0e9;
            state.counters["resident_first"] = values[2];
            state.counters["heap_first"] = values[3];
        }
    }

    void memoryPerInstance (benchmark::State& state, PlugIn plugIn)
    {
        for (auto _ : state)
        {
            double values[2] {};
            const auto start = Clock::now();
            if (! runProbe ("--probe-memory", plugIn, values, 2))
            {
                state.SkipWithError ("the probe process failed");
                break;
            }
            state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
            state.counters["resident_per_instance"] = values[0];
            state.counters["heap_per_instance"] = values[1];
        }
    }

    void idleInstances (benchmark::State& state, PlugIn plugIn)
    {
        const auto count = state.range (0);

        for (auto _ : state)
        {
            double values[2] {};
            const auto start = Clock::now();
            if (! runProbe ("--probe-idle", plugIn, values, 2, std::to_string (count)))
            {
                state.SkipWithError ("the probe process failed");
                break;
            }
            state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
            state.counters["wake_ups_per_s"] = values[0];
            state.counters["cpu_per_s"] = values[1];
        }
    }

    // The module stays loaded for the rest of the run once it is, as a host keeps it.
    vst3host::Vst3Module* moduleOf (const PlugIn& plugIn)
    {
        host();  // made first, so that it goes last
        static std::map<std::string, std::unique_ptr<vst3host::Vst3Module>> modules;
        auto& module = modules[plugIn.name];
        if (module == nullptr)
            module = vst3host::Vst3Module::load (plugIn.bundle());
        return module.get();
    }

    // Times inserting an instance, on the clock and in the process's CPU time;
    // the instance is closed again untimed.
    void timeInsertions (benchmark::State& state, vst3host::Vst3Module& module)
    {
        std::string whyNot;
        double cpuSeconds = 0.0;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            const auto cpuStart = processCpuSeconds();
            auto instance = insert (module, whyNot);
            const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
            cpuSeconds += processCpuSeconds() - cpuStart;

            if (instance == nullptr)
            {
                state.SkipWithError (whyNot.c_str());
                break;
            }

            destroy (instance);
            state.SetIterationTime (seconds);
        }

        if (state.iterations() > 0)
            state.counters["cpu_ns"] = 1.0e9 * cpuSeconds / static_cast<double> (state.iterations());
    }

    void warmLoad (benchmark::State& state, PlugIn plugIn)
    {
        std::string whyNot;
        auto* module = moduleOf (plugIn);
        auto keeper = module != nullptr ? insert (*module, whyNot) : nullptr;

        if (keeper == nullptr)
        {
            state.SkipWithError ("the plug-in did not load");
            return;
        }

        timeInsertions (state, *module);
        destroy (keeper);
    }

    void relaunch (benchmark::State& state, PlugIn plugIn)
    {
        std::string whyNot;
        auto* module = moduleOf (plugIn);
        auto first = module != nullptr ? insert (*module, whyNot) : nullptr;

        if (first == nullptr)
        {
            state.SkipWithError ("the plug-in did not load");
            return;
        }

        destroy (first);
        timeInsertions (state, *module);
    }

    void registerAll()
    {
        for (const auto& plugIn : plugIns)
        {
            const std::string name = plugIn.name;
            benchmark::RegisterBenchmark (("LoadCold/" + name).c_str(), coldLoad, plugIn)->UseManualTime()->Iterations (1)->Repetitions (7)->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark (("LoadWarm/" + name).c_str(), warmLoad, plugIn)->UseManualTime()->MinTime (0.1)->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark (("Relaunch/" + name).c_str(), relaunch, plugIn)->UseManualTime()->Iterations (3)->Repetitions (3)->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark (("Memory/" + name).c_str(), memoryPerInstance, plugIn)->UseManualTime()->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark (("Idle/" + name).c_str(), idleInstances, plugIn)->Arg (1)->Arg (instancesForMemory)->UseManualTime()->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond);
        }
    }

    std::vector<bench::Row> table()
    {
        using bench::Figure;
        const auto row = [] (std::string what, Figure figure, Figure baseline, std::string unit, double divisor, double goal)
        {
            return bench::Row { std::move (what), std::move (figure), std::move (baseline), std::move (unit), divisor, goal };
        };
        const auto idle = [] (const char* name, int count) { return "Idle/" + std::string (name) + "/" + std::to_string (count); };
        const auto sixteen = instancesForMemory;
        // A ratio of two idle plug-ins that never wake says nothing; say so.
        const auto idleRow = [&row] (std::string what, Figure figure, Figure baseline, std::string unit, double divisor, double goal)
        {
            auto idleLine = row (std::move (what), std::move (figure), std::move (baseline), std::move (unit), divisor, goal);
            idleLine.note = [] (double value, double baselineValue) { return value == 0.0 && baselineValue == 0.0 ? "both at rest" : ""; };
            return idleLine;
        };

        return {
            row ("cold: first load in a fresh process", Figure::wall ("LoadCold/LumoDrave"), Figure::wall ("LoadCold/ExampleGain"), "ms", 1.0e6, 1.2),
            row ("warm: new instance while another lives", Figure::wall ("LoadWarm/LumoDrave"), Figure::wall ("LoadWarm/ExampleGain"), "ms", 1.0e6, 1.2),
            row ("relaunch: new instance after all closed", Figure::wall ("Relaunch/LumoDrave"), Figure::wall ("Relaunch/ExampleGain"), "ms", 1.0e6, 1.2),
            row ("cold, CPU time of all threads", Figure::count ("LoadCold/LumoDrave", "cpu_ns"), Figure::count ("LoadCold/ExampleGain", "cpu_ns"), "ms", 1.0e6, 1.2),
            row ("warm, CPU time of all threads", Figure::count ("LoadWarm/LumoDrave", "cpu_ns"), Figure::count ("LoadWarm/ExampleGain", "cpu_ns"), "ms", 1.0e6, 1.2),
            row ("relaunch, CPU time of all threads", Figure::count ("Relaunch/LumoDrave", "cpu_ns"), Figure::count ("Relaunch/ExampleGain", "cpu_ns"), "ms", 1.0e6, 1.2),
            row ("resident: module + first instance", Figure::count ("LoadCold/LumoDrave", "resident_first"), Figure::count ("LoadCold/ExampleGain", "resident_first"), "KiB", 1024.0, 0.0),
            row ("heap: module + first instance", Figure::count ("LoadCold/LumoDrave", "heap_first"), Figure::count ("LoadCold/ExampleGain", "heap_first"), "KiB", 1024.0, 0.0),
            row ("resident per further instance (16 live)", Figure::count ("Memory/LumoDrave", "resident_per_instance"), Figure::count ("Memory/ExampleGain", "resident_per_instance"), "KiB", 1024.0, 0.0),
            row ("heap per further instance (16 live)", Figure::count ("Memory/LumoDrave", "heap_per_instance"), Figure::count ("Memory/ExampleGain", "heap_per_instance"), "KiB", 1024.0, 0.0),
            idleRow ("idle wake-ups, 1 instance", Figure::count (idle ("LumoDrave", 1), "wake_ups_per_s"), Figure::count (idle ("ExampleGain", 1), "wake_ups_per_s"), "/s", 1.0, 0.0),
            idleRow ("idle wake-ups, 16 instances", Figure::count (idle ("LumoDrave", sixteen), "wake_ups_per_s"), Figure::count (idle ("ExampleGain", sixteen), "wake_ups_per_s"), "/s", 1.0, 0.0),
            row ("idle wake-ups, 16 instances, vs the goal", Figure::count (idle ("LumoDrave", sixteen), "wake_ups_per_s"), Figure::fixed (idleWakeUpsGoal, "at most, the whole process"), "/s", 1.0, 1.0),
            idleRow ("idle CPU, 1 instance", Figure::count (idle ("LumoDrave", 1), "cpu_per_s"), Figure::count (idle ("ExampleGain", 1), "cpu_per_s"), "% of core", 0.01, 0.0),
            idleRow ("idle CPU, 16 instances", Figure::count (idle ("LumoDrave", sixteen), "cpu_per_s"), Figure::count (idle ("ExampleGain", sixteen), "cpu_per_s"), "% of core", 0.01, 0.0),
        };
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--probe-cold") == 0)
        return probeColdLoad (argv[2]);

    if (argc == 3 && std::strcmp (argv[1], "--probe-memory") == 0)
        return probeMemory (argv[2]);

    if (argc == 4 && std::strcmp (argv[1], "--probe-idle") == 0)
        return probeIdle (argv[2], std::atoi (argv[3]));

    registerAll();
    return bench::runAndPrintTable (argc, argv, "Loading through our VST3 host layer: LumoDrave vs the framework's example gain plug-in (wall time)", table());
}
