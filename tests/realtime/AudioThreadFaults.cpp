/*
 * Turns the raw records of one watched call, a `Violations`, into counts and readable faults.
 * `add()` runs after the call and judges allocations, locks and system calls in turn. Call chains
 * are named through `functionCalling()`, and frames of the test program itself are left out, so a
 * fault shows the module's side. Naming reads files and allocates, so `add()` must stay outside
 * the watched stretch. Counts and faults build up over all calls until `describeFaults()` joins
 * them.
 */
#include "AudioThreadFaults.h"

#include "FunctionNames.h"

#include <algorithm>
#include <sys/syscall.h>
#include <dlfcn.h>
#include <unistd.h>

namespace realtime
{
    namespace
    {
        // Compares load addresses: the program is whatever file this very function was loaded
        // from. An address in no loaded file counts as outside, so it stays in the chain.
        bool inThisProgram (const void* address)
        {
            Dl_info where {}, program {};
            return dladdr (address, &where) != 0 && dladdr (reinterpret_cast<const void*> (&inThisProgram), &program) != 0
                && where.dli_fbase == program.dli_fbase;
        }

        bool isLockItself (const std::string& function)
        {
            // `rfind` with position 0 matches only at the start of the name, so a function that
            // merely takes a `std::mutex` as a parameter is not skipped.
            for (const auto* prefix : { "juce::CriticalSection::", "juce::GenericScopedLock", "juce::GenericScopedTryLock",
                                        "std::mutex::", "std::lock_guard", "std::unique_lock", "std::scoped_lock", "pthread_", "__gthread" })
                if (function.rfind (prefix, 0) == 0)
                    return true;
            return false;
        }

        // The function that took a lock: the first in its chain that is neither
        // this program's watch nor a lock's own code.
        std::string lockTaker (const std::vector<const void*>& chain)
        {
            for (const auto* returnAddress : chain)
            {
                if (inThisProgram (returnAddress))
                    continue;
                const auto function = functionCalling (returnAddress);
                if (! isLockItself (function))
                    return function.empty() ? "(a function with no name)" : function;
            }
            return "(nowhere)";
        }

        // The link is read when the call is judged, not when it was made, so the descriptor must
        // still be open by then. `readlink` writes no terminator; the zeroed array, one byte
        // longer than the read, supplies it.
        bool isAnEventDescriptor (long fd)
        {
            char target[64] = {};
            const auto link = "/proc/self/fd/" + std::to_string (fd);
            return ::readlink (link.c_str(), target, sizeof (target) - 1) > 0 && std::string (target) == "anon_inode:[eventfd]";
        }

        std::string describe (const std::vector<const void*>& chain)
        {
            std::string text;
            for (const auto* returnAddress : chain)
                if (! inThisProgram (returnAddress))
                    text += "\n      in " + functionCalling (returnAddress);
            return text;
        }

        // The C library makes a loaded module's thread-local storage for a
        // thread the first time the thread touches it (the framework's clients
        // keep flags there): once in a thread's life, on its first block.
        bool makesThreadLocalStorage (const std::vector<const void*>& chain)
        {
            for (const auto* returnAddress : chain)
                if (functionCalling (returnAddress) == "__tls_get_addr")
                    return true;
            return false;
        }
    }

    AudioThreadCalls::AudioThreadCalls (std::vector<std::string> takers, int perParameter)
        : clientLockTakers (std::move (takers)), locksPerParameter (perParameter)
    {
    }

    void AudioThreadCalls::add (int block, bool firstOfItsThread, int parametersChanged, const Violations& seen)
    {
        ++calls;
        const auto fault = [&] (const std::string& what) { faults.push_back ("block " + std::to_string (block) + ": " + what); };

        // The excuse needs both conditions: thread-local storage made on a later block of the same
        // thread is still a fault.
        for (const auto& chain : seen.allocationCallChains)
            if (! (firstOfItsThread && makesThreadLocalStorage (chain)))
                fault ("an allocation" + describe (chain));
        // The watch counts beyond the chains it stores. What has no chain cannot be judged, so a
        // surplus is a fault in itself, even on a thread's first block.
        if (seen.allocations > (int) seen.allocationCallChains.size())
            fault (std::to_string (seen.allocations) + " allocations, more than the watch keeps");

        int locksOfTheClient = 0;
        for (const auto& chain : seen.lockCallChains)
        {
            const auto taker = lockTaker (chain);
            if (std::find (clientLockTakers.begin(), clientLockTakers.end(), taker) != clientLockTakers.end())
                ++locksOfTheClient;
            else
                fault ("a lock" + describe (chain));
        }
        if (seen.locks > (int) seen.lockCallChains.size())
            fault (std::to_string (seen.locks) + " locks, more than the watch keeps");
        // With 3 locks per parameter and 2 parameters changed, the limit is 1 + 3 * 2 = 7, and an
        // eighth lock is a fault. With none changed, only the block's own lock passes.
        if (locksOfTheClient > 1 + locksPerParameter * parametersChanged)
            fault (std::to_string (locksOfTheClient) + " of the framework's own locks, more than its design takes");
        clientLocks += locksOfTheClient;

        // Numbers and first arguments are parallel lists, one entry per call kept; for a write,
        // the first argument is the descriptor.
        for (size_t i = 0; i < seen.systemCallNumbers.size(); ++i)
        {
            if (seen.systemCallNumbers[i] == SYS_write && isAnEventDescriptor (seen.systemCallFirstArguments[i]))
                ++wakeUps;
            else
                fault ("system call #" + std::to_string (seen.systemCallNumbers[i]));
        }
        if (seen.systemCalls > (int) seen.systemCallNumbers.size())
            fault (std::to_string (seen.systemCalls) + " system calls, more than the watch keeps");
    }

    std::string AudioThreadCalls::describeFaults() const
    {
        std::string text = std::to_string (faults.size()) + " faults on the audio thread:";
        for (const auto& f : faults)
            text += "\n  " + f;
        return text;
    }
}
