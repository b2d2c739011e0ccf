/*
 * Plays the host application and its Linux run loop for plug-ins. Registration fills two lists,
 * one of file descriptors and one of timers, and runPending serves both once without waiting.
 * runFor sleeps until something is due and then calls runPending, repeating until its time is up.
 * The lists hold borrowed pointers and have no lock, so handlers must unregister before they are
 * destroyed, and all of this belongs on one thread.
 */
#include "HostContext.h"

#include <algorithm>
#include <poll.h>

namespace vst3host
{
    using namespace Steinberg;

    HostContext::HostContext (std::string hostName, RunLoopOffer offer)
        : name (std::move (hostName)), runLoopOffer (offer)
    {
    }

    HostContext::~HostContext() = default;

    int HostContext::runPending()
    {
        int callbacks = 0;

        // Handlers may register and unregister others while being called, so work
        // from a snapshot and skip whatever has gone in the meantime.
        std::vector<pollfd> descriptors;
        const auto handlers = eventHandlers;

        for (const auto& h : handlers)
            descriptors.push_back ({ h.fd, POLLIN, 0 });

        // The zero timeout makes this a check rather than a wait. Entry i of descriptors belongs
        // to entry i of the handlers snapshot.
        if (! descriptors.empty() && ::poll (descriptors.data(), descriptors.size(), 0) > 0)
        {
            for (size_t i = 0; i < handlers.size(); ++i)
            {
                // Hang-ups and errors count as well as data, so a handler learns that the other
                // end has closed.
                if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (handlers[i].handler, handlers[i].fd))
                {
                    handlers[i].handler->onFDIsSet (handlers[i].fd);
                    ++callbacks;
                }
            }
        }

        const auto now = Clock::now();
        const auto dueTimers = timers;

        for (const auto& t : dueTimers)
        {
            if (t.due > now || ! isRegistered (t.handler))
                continue;

            // The next time is set before the callback, which may change the list. It counts from
            // now, so missed ticks are not made up: a 10 ms timer served 35 ms late fires once and
            // is next due 10 ms from now.
            for (auto& live : timers)
                if (live.handler == t.handler)
                    live.due = now + live.interval;

            t.handler->onTimer();
            ++callbacks;
        }

        return callbacks;
    }

    int HostContext::runFor (std::chrono::milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        int callbacks = 0;

        for (auto now = Clock::now(); now < end; now = Clock::now())
        {
            auto wakeAt = end;
            // The earliest timer shortens the sleep. One that is already overdue gives a timeout
            // of zero below.
            for (const auto& t : timers)
                wakeAt = std::min (wakeAt, t.due);

            // Rebuilt on each pass because the callbacks may have changed the registrations.
            std::vector<pollfd> descriptors;
            for (const auto& h : eventHandlers)
                descriptors.push_back ({ h.fd, POLLIN, 0 });

            // Rounded up, so that a timer is never polled for before it is due.
            const auto timeout = std::chrono::ceil<std::chrono::milliseconds> (std::max (wakeAt - now, Clock::duration::zero()));
            ::poll (descriptors.data(), descriptors.size(), static_cast<int> (timeout.count()));

            // runPending polls again for itself, so the wait above only has to end at the right
            // time.
            callbacks += runPending();
        }

        return callbacks;
    }

    tresult PLUGIN_API HostContext::getName (Vst::String128 result)
    {
        // String128 holds 128 units, and one is kept for the terminating zero.
        const auto length = std::min<size_t> (name.size(), 127);

        // Each byte becomes one UTF-16 unit, which suits ASCII names. Going through unsigned char
        // prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
        for (size_t i = 0; i < length; ++i)
            result[i] = static_cast<Vst::TChar> (static_cast<unsigned char> (name[i]));

        result[length] = 0;
        return kResultTrue;
    }

    tresult PLUGIN_API HostContext::createInstance (TUID, TUID, void** obj)
    {
        if (obj != nullptr)
            *obj = nullptr;

        return kNotImplemented;
    }

    tresult PLUGIN_API HostContext::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
    {
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;

        // The same pair is stored once, but a handler may watch several descriptors.
        if (! isRegistered (handler, fd))
            eventHandlers.push_back ({ handler, fd });

        return kResultTrue;
    }

    tresult PLUGIN_API HostContext::unregisterEventHandler (Linux::IEventHandler* handler)
    {
        const auto before = eventHandlers.size();
        // Removes the handler with all its descriptors; one that was not registered gives
        // kInvalidArgument.
        eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                             [handler] (const EventHandler& h) { return h.handler == handler; }),
                             eventHandlers.end());

        return eventHandlers.size() < before ? kResultTrue : kInvalidArgument;
    }

    tresult PLUGIN_API HostContext::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
    {
        // A zero interval would always be due and keep runFor from ever sleeping.
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        const auto interval = std::chrono::milliseconds (milliseconds);
        // Repeated registration is not filtered here, so a handler can have several timers;
        // unregisterTimer removes them all together. The first call comes one full interval from
        // now.
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API HostContext::unregisterTimer (Linux::ITimerHandler* handler)
    {
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());

        return timers.size() < before ? kResultTrue : kInvalidArgument;
    }

    bool HostContext::isRegistered (Linux::IEventHandler* handler, Linux::FileDescriptor fd) const
    {
        return std::any_of (eventHandlers.begin(), eventHandlers.end(),
                            [&] (const EventHandler& h) { return h.handler == handler && h.fd == fd; });
    }

    bool HostContext::isRegistered (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
    }

    tresult PLUGIN_API HostContext::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IHostApplication)
        QUERY_INTERFACE (requested, obj, Vst::IHostApplication::iid, Vst::IHostApplication)

        if (runLoopOffer == RunLoopOffer::toEveryObject)
        {
            // With onlyToViews this is skipped, and a request for the run loop ends in
            // kNoInterface like any unknown one.
            QUERY_INTERFACE (requested, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        }

        *obj = nullptr;
        return kNoInterface;
    }
}
