#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

// An X server of this test program's own (Xvfb) with a real window manager on
// it (openbox), so that the host's windows get frames that the window manager
// makes, focuses and destroys as it does on a desktop, without touching the
// display other tests share.
//
// The plug-in's framework opens the display named by DISPLAY the first time it
// needs one, and keeps it, so a program using this points DISPLAY here before
// the plug-in sees any window.
class PrivateDisplay final
{
public:
    // Starts the server and the window manager, and waits until the window
    // manager manages the screen. Nothing, with the reason in `whyNot`, when
    // either cannot start. The screen as Xvfb takes it: width x height x depth.
    static std::unique_ptr<PrivateDisplay> start (std::string* whyNot, const std::string& screen = "1280x1024x24");

    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    // ":N", as DISPLAY names it.
    const std::string& name() const noexcept { return displayName; }

private:
    PrivateDisplay() = default;
    static std::unique_ptr<PrivateDisplay> startOnce (int number, const std::string& screen, std::string& whyNot);

    std::string displayName;
    pid_t server = -1;
    pid_t windowManager = -1;
};
