#include "HostWithoutDisplay.h"
#include "SharedDisplay.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace
{
    // The libraries the plug-in's window brings in keep caches for the life of
    // the process (fonts, X extensions), reachable from their own data. The
    // bundle and the X libraries its framework opens go when the plug-in goes;
    // kept loaded here, their caches stay reachable, as in any host, and a
    // checked build's leak report at exit judges only what leaked.
    void keepTheWindowLibrariesLoaded()
    {
        for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                  "libXrender.so.1", "libXrandr.so.2", "libfontconfig.so.1", "libfreetype.so.6" })
            dlopen (name, RTLD_NOW | RTLD_NODELETE);
    }
}

// Every window of this program, the plug-in's included, goes to a private X
// server with a window manager on it. Listing the tests needs none, and the
// program run again as a host without a display must not have one.
int main (int argc, char** argv)
{
    keepTheWindowLibrariesLoaded();

    if (argc == 2 && std::strcmp (argv[1], hostWithoutDisplay::flag) == 0)
        return hostWithoutDisplay::run();

    ::testing::InitGoogleTest (&argc, argv);

    if (! ::testing::GTEST_FLAG (list_tests))
        sharedDisplay::start();

    return RUN_ALL_TESTS();
}
