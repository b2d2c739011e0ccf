#pragma once

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce::detail
{
    // The framework's own step of its Linux message loop (not in its public headers).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

// Runs the message loop on the calling thread, which must be the message thread,
// for about the given time: timers fire, asynchronous updates are delivered.
inline void pumpMessagesFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
       #if JUCE_LINUX || JUCE_BSD
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
       #elif JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
       #else
        #error "no way to run the message loop from a test on this platform"
       #endif
    }
}

// Delivers whatever is waiting on the message queue, without waiting for more.
inline void dispatchPendingMessages()
{
   #if JUCE_LINUX || JUCE_BSD
    while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {}
   #else
    pumpMessagesFor (0.0);
   #endif
}
