#pragma once

// This test program, run again as a host whose display the plug-in's framework
// cannot draw on (no true-colour visual): the framework opens the display, then
// gives up setting it up. The host has its own Xlib error handler, as a GTK
// host does. The program loads the bundle, makes an instance, closes it and
// unloads the module, then checks what the plug-in left behind. Exits with one
// of the codes below.
namespace hostOnAnUnusableDisplay
{
    constexpr const char* flag = "--as-a-host-on-a-display-without-true-colour";

    enum ExitCode
    {
        allWell = 0,
        noDisplay = 1,
        noInstance = 2,
        handlerLeftInstalled = 3,   // the host's handler is no longer the one Xlib calls
        moduleUnmapped = 4,         // the module went, though a handler after ours could still call ours
        hostErrorLost = 5,          // an error of the host's own connection missed the host's handler
    };

    int run();
}
