#pragma once

// This test program, run again as a host that has no display: it loads the
// bundle, makes an instance and its view, runs the plug-in's messages for a
// moment and closes everything. Exits with 0 when all of that worked.
namespace hostWithoutDisplay
{
    constexpr const char* flag = "--as-a-host-without-a-display";

    int run();
}
