#pragma once

#include <string>
#include <vector>

// Watches the calling thread for what the audio path must never do: allocate or
// free memory, take a mutex, read-write lock or semaphore (or try to, or wait
// for one for a while), or enter the kernel.
// Allocation and locking are caught by interposing the C library's functions in
// this executable; system calls by the kernel's syscall user dispatch, which
// turns every system call of the thread into a signal while the watch is armed.
namespace realtime
{
    struct Violations
    {
        int allocations = 0;
        int locks = 0;
        int systemCalls = 0;
        long firstSystemCall = -1;
        // In order, the first 16: each call's number and its first argument
        // (for a write, the descriptor written to).
        std::vector<long> systemCallNumbers, systemCallFirstArguments;

        // Where the locks were taken and the memory allocated or freed: the
        // return addresses of each call chain, innermost first (the first 16 of
        // each, 24 frames each).
        std::vector<std::vector<const void*>> lockCallChains, allocationCallChains;

        bool any() const { return allocations + locks + systemCalls > 0; }
        std::string describe() const;
    };

    // True when this kernel lets us watch system calls (Linux 5.11 and later).
    bool canWatchSystemCalls();

    class Watch
    {
    public:
        Watch();
        ~Watch();
        Violations stop();

    private:
        bool watchingSystemCalls = false;
        bool stopped = false;
    };
}
