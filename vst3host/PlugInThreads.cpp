#include "PlugInThreads.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace vst3host
{
    namespace
    {
        std::set<int> threadsOfThisProcess()
        {
            std::set<int> ids;

            if (auto* dir = opendir ("/proc/self/task"))
            {
                while (const auto* entry = readdir (dir))
                    if (const auto id = std::atoi (entry->d_name); id > 0)
                        ids.insert (id);
                closedir (dir);
            }

            return ids;
        }

        // Nothing when the thread ended while being read.
        bool readThread (int id, long long& wakeUps, long long& cpuNanoseconds)
        {
            const auto folder = "/proc/self/task/" + std::to_string (id) + "/";
            std::ifstream status (folder + "status"), schedstat (folder + "schedstat");
            bool found = false;

            for (std::string line; std::getline (status, line);)
            {
                constexpr char key[] = "voluntary_ctxt_switches:";
                if (line.compare (0, sizeof (key) - 1, key) == 0)
                {
                    wakeUps = std::atoll (line.c_str() + sizeof (key) - 1);
                    found = true;
                }
            }

            // The first field: nanoseconds spent on a CPU.
            return found && static_cast<bool> (schedstat >> cpuNanoseconds);
        }
    }

    PlugInThreads::PlugInThreads()
    {
        // A runtime may start helper threads of its own when the process first
        // starts a thread (the thread sanitizer's runs ten times a second): one
        // is started here first, so that they are counted as the host's.
        std::thread ([] {}).join();
        hostThreads = threadsOfThisProcess();
    }

    std::map<int, PlugInThreads::Sample> PlugInThreads::sampleOthers() const
    {
        std::map<int, Sample> samples;

        for (const auto id : threadsOfThisProcess())
        {
            Sample sample;
            if (hostThreads.count (id) == 0 && readThread (id, sample.wakeUps, sample.cpuNanoseconds))
                samples[id] = sample;
        }

        return samples;
    }

    void PlugInThreads::startCounting()
    {
        atStart = sampleOthers();
    }

    PlugInThreads::Usage PlugInThreads::sinceStart() const
    {
        Usage usage;
        long long cpuNanoseconds = 0;

        for (const auto& [id, now] : sampleOthers())
        {
            const auto before = atStart.find (id);
            const auto start = before != atStart.end() ? before->second : Sample {};
            ++usage.threads;
            usage.wakeUps += now.wakeUps - start.wakeUps;
            cpuNanoseconds += now.cpuNanoseconds - start.cpuNanoseconds;
        }

        usage.cpuSeconds = 1.0e-9 * static_cast<double> (cpuNanoseconds);
        return usage;
    }
}
