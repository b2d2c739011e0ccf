#include "RealtimeWatch.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef PR_SET_SYSCALL_USER_DISPATCH
 #define PR_SET_SYSCALL_USER_DISPATCH 59
 #define PR_SYS_DISPATCH_OFF 0
 #define PR_SYS_DISPATCH_ON 1
 #define SYSCALL_DISPATCH_FILTER_ALLOW 0
 #define SYSCALL_DISPATCH_FILTER_BLOCK 1
#endif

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
    thread_local bool armed = false;
    thread_local realtime::Violations violations;
    thread_local volatile char dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;

    void noteAllocation() { if (armed) ++violations.allocations; }
    void noteLock()       { if (armed) ++violations.locks; }

    template <typename Fn>
    Fn next (const char* name)
    {
        return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    }

    // Resolved before main, so the lookup itself never happens on a watched thread.
    using MutexFn = int (*) (pthread_mutex_t*);
    using RwFn = int (*) (pthread_rwlock_t*);
    using SemFn = int (*) (sem_t*);
    const MutexFn realMutexLock    = next<MutexFn> ("pthread_mutex_lock");
    const MutexFn realMutexTrylock = next<MutexFn> ("pthread_mutex_trylock");
    const RwFn realRdlock          = next<RwFn> ("pthread_rwlock_rdlock");
    const RwFn realWrlock          = next<RwFn> ("pthread_rwlock_wrlock");
    const SemFn realSemWait        = next<SemFn> ("sem_wait");

    void onSystemCall (int, siginfo_t* info, void*)
    {
        // Let the rest of this thread's life make system calls again (the return
        // from this handler is one); the watch has already seen what it needed.
        dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;
        if (violations.firstSystemCall < 0)
            violations.firstSystemCall = info->si_syscall;
        ++violations.systemCalls;
    }
}

extern "C"
{
    void* malloc (size_t n)                  { noteAllocation(); return __libc_malloc (n); }
    void* calloc (size_t n, size_t s)        { noteAllocation(); return __libc_calloc (n, s); }
    void* realloc (void* p, size_t n)        { noteAllocation(); return __libc_realloc (p, n); }
    void free (void* p)                      { if (p != nullptr) noteAllocation(); __libc_free (p); }
    void* memalign (size_t a, size_t n)      { noteAllocation(); return __libc_memalign (a, n); }
    void* aligned_alloc (size_t a, size_t n) { noteAllocation(); return __libc_memalign (a, n); }
    int posix_memalign (void** out, size_t a, size_t n)
    {
        noteAllocation();
        *out = __libc_memalign (a, n);
        return *out != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)    { noteLock(); return realMutexLock (m); }
    int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return realMutexTrylock (m); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return realRdlock (l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return realWrlock (l); }
    int sem_wait (sem_t* s)                        { noteLock(); return realSemWait (s); }
}

// operator new and delete go through malloc and free above in libstdc++, but a
// replacement here makes that independent of how the library was built.
void* operator new (size_t n)                  { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t n)                { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept        { if (p != nullptr) noteAllocation(); __libc_free (p); }
void operator delete[] (void* p) noexcept      { if (p != nullptr) noteAllocation(); __libc_free (p); }
void operator delete (void* p, size_t) noexcept   { if (p != nullptr) noteAllocation(); __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { if (p != nullptr) noteAllocation(); __libc_free (p); }

namespace realtime
{
    std::string Violations::describe() const
    {
        return std::to_string (allocations) + " allocation(s), " + std::to_string (locks) + " lock(s), "
             + std::to_string (systemCalls) + " system call(s)"
             + (firstSystemCall >= 0 ? " (first: #" + std::to_string (firstSystemCall) + ")" : std::string());
    }

    bool canWatchSystemCalls()
    {
        const auto on = prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &dispatchSelector);
        if (on != 0)
            return false;
        prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
        return true;
    }

    Watch::Watch()
    {
        struct sigaction action {};
        action.sa_sigaction = onSystemCall;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        sigaction (SIGSYS, &action, nullptr);

        violations = {};
        watchingSystemCalls = prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &dispatchSelector) == 0;

        armed = true;
        if (watchingSystemCalls)
            dispatchSelector = SYSCALL_DISPATCH_FILTER_BLOCK;
    }

    Violations Watch::stop()
    {
        if (! stopped)
        {
            dispatchSelector = SYSCALL_DISPATCH_FILTER_ALLOW;
            armed = false;
            stopped = true;
            if (watchingSystemCalls)
                prctl (PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
        }
        return violations;
    }

    Watch::~Watch() { stop(); }
}
