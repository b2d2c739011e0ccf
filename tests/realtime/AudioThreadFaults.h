#pragma once

#include "RealtimeWatch.h"

#include <string>
#include <vector>

// What a plug-in's calls on the audio thread did, as a format's client makes
// them, judged call by call: the client's own locks, taken by its design and
// uncontended, are counted; any other lock, any allocation and any system call
// but a write to an event descriptor (the one wake-up the parameter tree state's
// resting timer may get) is a fault, described with its call chain.
namespace realtime
{
    class AudioThreadCalls
    {
    public:
        // The functions, by their full demangled names, that take the client's
        // own locks, and how many it may take in one call for each parameter
        // the call changes: one for the block, plus `perParameter` for each.
        AudioThreadCalls (std::vector<std::string> clientLockTakers, int perParameter);

        // One watched call: the block's number, whether it was the first on its
        // thread (which may make the module's thread-local storage), and how many
        // parameters the host changed in it.
        void add (int block, bool firstOfItsThread, int parametersChanged, const Violations& seen);

        int calls = 0, clientLocks = 0, wakeUps = 0;
        std::vector<std::string> faults;

        std::string describeFaults() const;

    private:
        std::vector<std::string> clientLockTakers;
        int locksPerParameter;
    };
}
