#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HostOnAnUnusableDisplay.h"
#include "PrivateDisplay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

// A display the framework cannot draw on (8-bit colour only): it opens the
// display, installs its error handler for its own connection, then gives up
// setting the display up. The host's handler must be the one Xlib calls again,
// and the module must stay loaded, since a handler the host installed after
// ours could still call ours. Left installed in an unloaded module, the
// plug-in's handler ended the host at its next X error.
TEST (UnusableDisplay, ThePlugInGivesTheHostsErrorHandlerBackAndStaysLoaded)
{
    std::string whyNot;
    const auto display = PrivateDisplay::start (&whyNot, "640x480x8");
    ASSERT_NE (display, nullptr) << whyNot;

    char self[4096] = {};
    ASSERT_GT (::readlink ("/proc/self/exe", self, sizeof (self) - 1), 0);
    auto host = startChild ({ self, hostOnAnUnusableDisplay::flag }, { display->name(), -1, true });
    ASSERT_GT (host, 0);

    const auto status = waitForChild (host, std::chrono::seconds (30));
    ASSERT_TRUE (status.has_value()) << "the host on the 8-bit display did not finish";

    using namespace hostOnAnUnusableDisplay;
    ASSERT_TRUE (WIFEXITED (*status)) << "the host on the 8-bit display ended abnormally (signal " << WTERMSIG (*status) << ")";
    const auto code = WEXITSTATUS (*status);
    EXPECT_NE (code, handlerLeftInstalled) << "the plug-in's X error handler stayed installed after its display failed";
    EXPECT_NE (code, moduleUnmapped) << "the module was unloaded while a later handler could still call its handler";
    EXPECT_EQ (code, allWell);
}
