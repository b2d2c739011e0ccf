#pragma once

#include "PrivateDisplay.h"
#include "XRequestGate.h"

#include <string>

// The private display of this test program, started once before any test.
// The host and the window manager connect to it directly; DISPLAY names a
// request gate in front of it, so the plug-in's framework, which opens the
// display DISPLAY names, connects through the gate. Both outlive the loaded
// bundle: the framework closes its connection when the module goes, and a
// server gone before that would end the process.
namespace sharedDisplay
{
    // Starts them (once) and points DISPLAY at the gate.
    void start();

    // Nothing when they could not start, with the reason in `whyNot`.
    const PrivateDisplay* get (std::string* whyNot = nullptr);

    // The gate the plug-in's requests pass.
    XRequestGate& gate();
}
