/*
 * SIGINT and SIGTERM only set one atomic flag, which requested() reads; nothing here clears it, so
 * a request stands until the process ends.
 */
#include "Interruption.h"

#include <atomic>
#include <csignal>

namespace render::interruption
{
    namespace
    {
        std::atomic<bool> stopRequested { false };
        static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

        void onSignal (int)
        {
            stopRequested.store (true);
        }
    }

    void install()
    {
        std::signal (SIGINT, onSignal);
        std::signal (SIGTERM, onSignal);
    }

    bool requested()
    {
        return stopRequested.load();
    }
}
