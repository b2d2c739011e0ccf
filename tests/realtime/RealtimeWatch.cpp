/*
 * Counts what one thread does between the construction of a Watch and its stop(). The interposed
 * allocation and locking functions note each call while `armed` is set, then forward it to the C
 * library; system calls arrive as SIGSYS, whose handler notes them. All of it goes into
 * thread-local counters and fixed arrays, which stop() turns into the report's vectors after
 * disarming. The selector byte tells the kernel whether to stop a call, so it has to be at "allow"
 * whenever the watch itself enters the kernel.
 */
#include "RealtimeWatch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <ucontext.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef PR_SET_SYSCALL_USER_DISPATCH
 // For system headers that lack these names; whether the running kernel knows the feature is found
 // out at run time by canWatchSystemCalls().
 #define PR_SET_SYSCALL_USER_DISPATCH 59
 #define PR_SYS_DISPATCH_OFF 0
 #define PR_SYS_DISPATCH_ON 1
 #define SYSCALL_DISPATCH_FILTER_ALLOW 0
 #define SYSCALL_DISPATCH_FILTER_BLOCK 1
#endif

// The C library's own entry points. The allocation wrappers use them instead of dlsym(), which may
// itself allocate and so call back into the wrappers.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Thread-local, so other threads run through the same interposed functions without being
    // counted.
    thread_local bool armed = false;
    thread_local realtime::Violations violations;
    // The kernel reads this byte at the thread's system calls through the address given to
    // prctl(). The compiler cannot see those reads; volatile keeps it from dropping or merging the
    // stores.
    thread_local volatile char dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;

    // Recorded while armed into fixed room, turned into the report's vectors
    // once the watch is off: recording must not allocate.
    constexpr int chainsKept = 16, framesKept = 24, callsKept = 16;
    struct Chains
    {
        void* frames[chainsKept][framesKept];
        int depths[chainsKept];

        void note (int index)
        {
            // From the 17th event on (index 16) only the counter grows and no chain is kept.
            if (index < chainsKept)
                depths[index] = backtrace (frames[index], framesKept);
        }

        void copyTo (std::vector<std::vector<const void*>>& chains, int count) const
        {
            // The count can exceed what was kept: 40 locks give 16 chains.
            for (int i = 0; i < std::min (count, chainsKept); ++i)
                chains.emplace_back (frames[i], frames[i] + depths[i]);
        }
    };

    thread_local Chains lockChains, allocationChains;
    thread_local long callNumbers[callsKept], callFirstArguments[callsKept];

    void noteAllocation()
    {
        // The old value is the chain's index and the new one the count: the first allocation fills
        // chain 0 and leaves the counter at 1.
        if (armed)
            allocationChains.note (violations.allocations++);
    }

    void noteLock()
    {
        if (armed)
            lockChains.note (violations.locks++);
    }

    template <typename Fn>
    Fn next (const char* name)
    {
        // RTLD_NEXT searches the objects after this one, so it finds the C library's function; a
        // plain lookup could return the wrapper below, which would then call itself without end.
        return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    }

    // Resolved before main, so the lookup itself never happens on a watched thread.
    using MutexFn = int (*) (pthread_mutex_t*);
    using TimedMutexFn = int (*) (pthread_mutex_t*, const timespec*);
    using ClockMutexFn = int (*) (pthread_mutex_t*, clockid_t, const timespec*);
    using RwFn = int (*) (pthread_rwlock_t*);
    using TimedRwFn = int (*) (pthread_rwlock_t*, const timespec*);
    using SemFn = int (*) (sem_t*);
    using TimedSemFn = int (*) (sem_t*, const timespec*);
    const MutexFn realMutexLock          = next<MutexFn> ("pthread_mutex_lock");
    const MutexFn realMutexTrylock       = next<MutexFn> ("pthread_mutex_trylock");
    const TimedMutexFn realMutexTimedlock = next<TimedMutexFn> ("pthread_mutex_timedlock");
    const ClockMutexFn realMutexClocklock = next<ClockMutexFn> ("pthread_mutex_clocklock");
    const RwFn realRdlock                = next<RwFn> ("pthread_rwlock_rdlock");
    const RwFn realWrlock                = next<RwFn> ("pthread_rwlock_wrlock");
    const RwFn realTryRdlock             = next<RwFn> ("pthread_rwlock_tryrdlock");
    const RwFn realTryWrlock             = next<RwFn> ("pthread_rwlock_trywrlock");
    const TimedRwFn realTimedRdlock      = next<TimedRwFn> ("pthread_rwlock_timedrdlock");
    const TimedRwFn realTimedWrlock      = next<TimedRwFn> ("pthread_rwlock_timedwrlock");
    const SemFn realSemWait              = next<SemFn> ("sem_wait");
    const SemFn realSemTrywait           = next<SemFn> ("sem_trywait");
    const TimedSemFn realSemTimedwait    = next<TimedSemFn> ("sem_timedwait");

    // Where the kernel allows system calls whatever the selector says: the
    // C library's return from a signal handler, which is one.
    const void* signalReturn = nullptr;
    // Length in bytes of the range, starting at signalReturn, from which calls always pass.
    constexpr unsigned long signalReturnLength = 16;

   #if defined (__x86_64__)
    // A system call as the kernel takes it, its result as the kernel gives it.
    long makeSystemCall (long number, long a1, long a2, long a3, long a4, long a5, long a6) noexcept
    {
        long result;
        // The kernel takes the fourth argument in r10, not rcx, because the syscall instruction
        // overwrites rcx. These three registers have no constraint letter of their own, hence the
        // register variables.
        register long r10 asm ("r10") = a4;
        register long r8 asm ("r8") = a5;
        register long r9 asm ("r9") = a6;
        // The instruction destroys rcx and r11, and the kernel may read or write memory through
        // pointer arguments, so the compiler must be told of all three.
        asm volatile ("syscall"
                      : "=a" (result)
                      : "a" (number), "D" (a1), "S" (a2), "d" (a3), "r" (r10), "r" (r8), "r" (r9)
                      : "rcx", "r11", "memory");
        // A failure comes back as a negative error number, with errno untouched; the C library
        // code that was interrupted does that translation itself.
        return result;
    }
   #endif

    // The kernel stops each system call of the watched thread here instead of
    // making it. The watch notes it, then makes it on the thread's behalf with
    // the thread's own arguments, so that the watched code works as it would
    // unwatched (a wake-up it sends still wakes someone).
    void onSystemCall (int, siginfo_t* info, void* context)
    {
        // Has to come first: with the selector still at "block", the call made below would be
        // dispatched too, and a SIGSYS forced while its own handler runs ends the process.
        dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;
        // -1 means none so far, as 0 is a real call number (read on x86-64).
        if (violations.firstSystemCall < 0)
            violations.firstSystemCall = info->si_syscall;
       #if defined (__x86_64__)
        // The registers as they were at the system call. The kernel loads them back when the
        // handler returns, so they serve both to read the arguments and to deliver the result.
        auto* registers = static_cast<ucontext_t*> (context)->uc_mcontext.gregs;

        if (violations.systemCalls < callsKept)
        {
            callNumbers[violations.systemCalls] = info->si_syscall;
            callFirstArguments[violations.systemCalls] = registers[REG_RDI];
        }
        ++violations.systemCalls;

        // Writing the saved RAX makes the interrupted code see this result as if its own syscall
        // instruction had returned it.
        registers[REG_RAX] = makeSystemCall (info->si_syscall, registers[REG_RDI], registers[REG_RSI], registers[REG_RDX],
                                             registers[REG_R10], registers[REG_R8], registers[REG_R9]);
        // The handler's return is a system call as well, made with the selector at "block" again;
        // it passes only because it lies in the signalReturn range.
        dispatchSelector = SYSCALL_DISPATCH_FILTER_BLOCK;
       #else
        // Elsewhere the call is lost, and the rest of the watch lets calls through.
        (void) context;
        if (violations.systemCalls < callsKept)
        {
            callNumbers[violations.systemCalls] = info->si_syscall;
            // The registers are not read on this platform, so -1 fills the place of the argument
            // and keeps both arrays in step.
            callFirstArguments[violations.systemCalls] = -1;
        }
        ++violations.systemCalls;
       #endif
    }
}

extern "C"
{
    void* malloc (size_t n)                  { noteAllocation(); return __libc_malloc (n); }
    void* calloc (size_t n, size_t s)        { noteAllocation(); return __libc_calloc (n, s); }
    void* realloc (void* p, size_t n)        { noteAllocation(); return __libc_realloc (p, n); }
    // Freeing null does nothing, so it does not count.
    void free (void* p)                      { if (p != nullptr) noteAllocation(); __libc_free (p); }
    void* memalign (size_t a, size_t n)      { noteAllocation(); return __libc_memalign (a, n); }
    void* aligned_alloc (size_t a, size_t n) { noteAllocation(); return __libc_memalign (a, n); }
    // Reports failure through its return value, unlike the other allocation functions, which
    // return null.
    int posix_memalign (void** out, size_t a, size_t n)
    {
        noteAllocation();
        *out = __libc_memalign (a, n);
        return *out != nullptr ? 0 : ENOMEM;
    }

    // Noted before the real call, so an attempt that blocks, times out or fails counts like one
    // that succeeds.
    int pthread_mutex_lock (pthread_mutex_t* m)    { noteLock(); return realMutexLock (m); }
    int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return realMutexTrylock (m); }
    int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)            { noteLock(); return realMutexTimedlock (m, t); }
    int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const timespec* t) { noteLock(); return realMutexClocklock (m, c, t); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return realRdlock (l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return realWrlock (l); }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { noteLock(); return realTryRdlock (l); }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { noteLock(); return realTryWrlock (l); }
    int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t) { noteLock(); return realTimedRdlock (l, t); }
    int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t) { noteLock(); return realTimedWrlock (l, t); }
    int sem_wait (sem_t* s)                        { noteLock(); return realSemWait (s); }
    int sem_trywait (sem_t* s)                     { noteLock(); return realSemTrywait (s); }
    int sem_timedwait (sem_t* s, const timespec* t) { noteLock(); return realSemTimedwait (s, t); }
}

// operator new and delete go through malloc and free above in libstdc++, but a
// replacement here makes that independent of how the library was built.
void* operator new (size_t n)                  { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
// Calls __libc_malloc rather than malloc, whose wrapper would note the same allocation a second
// time.
void* operator new[] (size_t n)                { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept        { if (p != nullptr) noteAllocation(); __libc_free (p); }
void operator delete[] (void* p) noexcept      { if (p != nullptr) noteAllocation(); __libc_free (p); }
// The compiler may pick the sized or the unsized form for a delete, so both are replaced. The size
// goes unused, since the pointer is enough for __libc_free.
void operator delete (void* p, size_t) noexcept   { if (p != nullptr) noteAllocation(); __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { if (p != nullptr) noteAllocation(); __libc_free (p); }

namespace realtime
{
    // One lock and two system calls starting with number 1 read "0 allocation(s), 1 lock(s), 2
    // system call(s) (first: #1)". The call chains are left out.
    std::string Violations::describe() const
    {
        return std::to_string (allocations) + " allocation(s), " + std::to_string (locks) + " lock(s), "
             + std::to_string (systemCalls) + " system call(s)"
             + (firstSystemCall >= 0 ? " (first: #" + std::to_string (firstSystemCall) + ")" : std::string());
    }

    bool canWatchSystemCalls()
    {
        // The selector is at "allow" here, so nothing is dispatched during the trial and no
        // handler is needed. The trial ends with dispatch off, so it must not run while a Watch is
        // active on this thread.
        const auto on = prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &dispatchSelector);
        if (on != 0)
            return false;
        prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
        return true;
    }

    Watch::Watch()
    {
        // The first backtrace loads the unwinder's library, which allocates and
        // locks: that happens here, before the watch is armed.
        static const auto unwinderLoaded = []
        {
            void* frame[2];
            return backtrace (frame, 2);
        }();
        (void) unwinderLoaded;

        struct sigaction action {}, installed {};
        action.sa_sigaction = onSystemCall;
        // Gives the handler the siginfo with the call's number and the context with its registers.
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        sigaction (SIGSYS, &action, nullptr);
        // Read back because the C library supplies the restorer itself when it installs the
        // handler; `action` does not receive it.
        sigaction (SIGSYS, nullptr, &installed);
        signalReturn = reinterpret_cast<const void*> (installed.sa_restorer);

        // Can free the vectors of an earlier watch on this thread, so it belongs before arming.
        violations = {};
        // If the kernel refuses, allocations and locks are still counted and systemCalls stays 0.
        watchingSystemCalls = prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, reinterpret_cast<unsigned long> (signalReturn),
                                     signalReturn != nullptr ? signalReturnLength : 0, &dispatchSelector) == 0;

        armed = true;
        // Last of all, since any system call after this store is stopped and counted.
        if (watchingSystemCalls)
            dispatchSelector = SYSCALL_DISPATCH_FILTER_BLOCK;
    }

    // Must run on the thread that built the Watch, as the state is thread-local. A repeated call
    // returns the same report, until another Watch on this thread resets it.
    Violations Watch::stop()
    {
        if (! stopped)
        {
            // Allowing calls first lets the prctl() below through uncounted, and disarming before
            // the copies keeps the vectors' own allocations out of the counts.
            dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;
            armed = false;
            stopped = true;
            if (watchingSystemCalls)
                prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);

            lockChains.copyTo (violations.lockCallChains, violations.locks);
            allocationChains.copyTo (violations.allocationCallChains, violations.allocations);
            // After 20 calls this keeps 16 numbers, while systemCalls still says 20.
            violations.systemCallNumbers.assign (callNumbers, callNumbers + std::min (violations.systemCalls, callsKept));
            violations.systemCallFirstArguments.assign (callFirstArguments, callFirstArguments + std::min (violations.systemCalls, callsKept));
        }
        return violations;
    }

    // Disarms the thread even when a scope is left without stop(); after a stop() it changes
    // nothing.
    Watch::~Watch() { stop(); }
}
