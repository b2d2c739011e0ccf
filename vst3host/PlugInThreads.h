#pragma once

#include <map>
#include <set>

namespace vst3host
{
    // The threads a plug-in started in the host's process, told apart from the
    // host's own by a census taken before the plug-in was loaded, and what they
    // cost over a stretch of time, read from /proc/self/task: how often they went
    // to sleep of their own accord (every such sleep ends in a wake-up; the
    // kernel's voluntary context switches) and their time on a CPU.
    class PlugInThreads final
    {
    public:
        // The threads running now are the host's.
        PlugInThreads();

        struct Usage
        {
            int threads = 0;           // plug-in threads seen at the end
            long long wakeUps = 0;
            double cpuSeconds = 0.0;
        };

        // Starts a stretch: what the plug-in's threads did so far no longer counts.
        void startCounting();

        // What they did since. A thread started since counts from its start; one
        // that ended since is missing.
        Usage sinceStart() const;

    private:
        struct Sample
        {
            long long wakeUps = 0;
            long long cpuNanoseconds = 0;
        };

        std::map<int, Sample> sampleOthers() const;

        std::set<int> hostThreads;
        std::map<int, Sample> atStart;
    };
}
