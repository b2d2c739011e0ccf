#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DisplaySockets.h"
#include "HostWithoutDisplay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A host started without a display (a headless session tool, a render
// server) loads the plug-in and even makes its view. The plug-in must open no
// display then: one it guessed could be anyone's, and when that server went
// away, Xlib would end the host over a connection the host never made.
TEST (NoDisplay, APlugInInAHostWithoutADisplayConnectsToNone)
{
    // Listen where a guess goes: display 0, the first one a desktop takes.
    const auto guessed = DisplaySockets::listen (0);
    if (guessed == nullptr)
        GTEST_SKIP() << "display :0 is in use on this machine";

    char self[4096] = {};
    ASSERT_GT (::readlink ("/proc/self/exe", self, sizeof (self) - 1), 0);

    auto host = startChild ({ self, hostWithoutDisplay::flag }, { std::string(), -1, false });
    ASSERT_GT (host, 0);

    // A host that connected waits for the server's answer, which never comes.
    const auto status = waitForChild (host, std::chrono::seconds (15));

    EXPECT_FALSE (guessed->hasWaitingClient()) << "the plug-in connected to display :0, which nobody named";
    EXPECT_TRUE (status && WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "the host without a display did not finish its work";
}
