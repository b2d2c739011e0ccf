#include "HostOnAnUnusableDisplay.h"
#include "HostWithoutDisplay.h"
#include "SharedDisplay.h"

#include <gtest/gtest.h>

#include <cstring>

// Every window of this program, the plug-in's included, goes to a private X
// server with a window manager on it. Listing the tests needs none, and the
// program run again as a host without a display must not have one.
int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], hostWithoutDisplay::flag) == 0)
        return hostWithoutDisplay::run();

    if (argc == 2 && std::strcmp (argv[1], hostOnAnUnusableDisplay::flag) == 0)
        return hostOnAnUnusableDisplay::run();

    ::testing::InitGoogleTest (&argc, argv);

    if (! ::testing::GTEST_FLAG (list_tests))
        sharedDisplay::start();

    return RUN_ALL_TESTS();
}
