#include "LoadedBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// On Linux the plug-in has no message loop of its own to lean on: it hands
// its file descriptors to the host's run loop, and its messages (timers,
// asynchronous updates) arrive when the host runs what is pending.
TEST (HostRunLoop, CarriesThePlugInsMessagesWhileAnInstanceLives)
{
    auto& host = loadedBundle::host();

    {
        std::string whyNot;
        const auto instance = loadedBundle::newInstance (&whyNot);
        ASSERT_NE (instance, nullptr) << whyNot;
        EXPECT_GE (host.numEventHandlers(), 1u);

        int callbacks = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (callbacks == 0 && std::chrono::steady_clock::now() < giveUp)
        {
            callbacks += host.runPending();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        EXPECT_GT (callbacks, 0) << "the plug-in's messages never reached the host's loop";
    }

    EXPECT_EQ (host.numEventHandlers(), 0u) << "the last instance gone, nothing stays registered";
}
