#include "PrivateDisplay.h"
#include "ChildProcess.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
    std::unique_ptr<PrivateDisplay> failed (std::string& whyNot, std::string reason)
    {
        whyNot = std::move (reason);
        return {};
    }

    std::string readDisplayNumber (int fd)
    {
        std::string number;
        pollfd readable { fd, POLLIN, 0 };

        while (::poll (&readable, 1, 10000) > 0)
        {
            char c = 0;
            if (::read (fd, &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }

        return number;
    }

    // Whether the window manager frames a window mapped now. Owning the screen
    // comes early in its start, and it may drop requests that arrive before it
    // runs its loop, so only a window it really framed says it is ready.
    bool windowManagerFramesWindows (const std::string& displayName)
    {
        auto* display = XOpenDisplay (displayName.c_str());
        if (display == nullptr)
            return false;

        const auto probe = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput (display, probe, StructureNotifyMask);
        XMapWindow (display, probe);
        XFlush (display);

        bool framed = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);

        while (! framed && std::chrono::steady_clock::now() < giveUp)
        {
            XEvent event;
            framed = XCheckTypedWindowEvent (display, probe, ReparentNotify, &event) != 0;
            if (! framed)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        XDestroyWindow (display, probe);
        XCloseDisplay (display);
        return framed;
    }
}

std::unique_ptr<PrivateDisplay> PrivateDisplay::start (std::string* whyNot, const std::string& screen)
{
    // Numbers far from the ones desktops and xvfb-run use (0, 99), so that no
    // program that guesses a display finds this one; test programs start side
    // by side, so each begins somewhere of its own. A number with a lock file
    // or a socket is taken (a server whose program died leaves its socket, and
    // sometimes no lock file); one another server took meanwhile makes this one
    // fail: take the next.
    std::string reason = "no free display number";
    const int first = 300 + static_cast<int> (::getpid() % 500);
    for (int number = first, attempts = 0; number < first + 100 && attempts < 10; ++number)
    {
        const auto taken = [] (const std::string& path) { return ::access (path.c_str(), F_OK) == 0; };
        if (taken ("/tmp/.X" + std::to_string (number) + "-lock") || taken ("/tmp/.X11-unix/X" + std::to_string (number)))
            continue;

        ++attempts;
        if (auto display = startOnce (number, screen, reason))
            return display;
    }

    if (whyNot != nullptr)
        *whyNot = reason;

    return {};
}

std::unique_ptr<PrivateDisplay> PrivateDisplay::startOnce (int number, const std::string& screen, std::string& whyNot)
{
    std::unique_ptr<PrivateDisplay> display (new PrivateDisplay());

    int numberPipe[2];
    if (::pipe2 (numberPipe, O_CLOEXEC) != 0)
        return failed (whyNot, "no pipe for the display number");

    // The server writes its number to the pipe once it takes connections.
    display->displayName = ":" + std::to_string (number);
    display->server = startChild ({ "Xvfb", display->displayName, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp" },
                                  { {}, numberPipe[1] });
    ::close (numberPipe[1]);

    const bool ready = display->server > 0 && readDisplayNumber (numberPipe[0]) == std::to_string (number);
    ::close (numberPipe[0]);

    if (! ready)
        return failed (whyNot, "Xvfb did not start on " + display->displayName + " (package xvfb)");

    display->windowManager = startChild ({ "openbox", "--sm-disable" }, { display->displayName });

    if (display->windowManager <= 0)
        return failed (whyNot, "openbox did not start (package openbox)");

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! windowManagerFramesWindows (display->displayName))
    {
        if (::waitpid (display->windowManager, nullptr, WNOHANG) != 0)
        {
            display->windowManager = -1;
            return failed (whyNot, "openbox could not manage " + display->displayName);
        }

        if (std::chrono::steady_clock::now() > giveUp)
            return failed (whyNot, "openbox never took the screen of " + display->displayName);

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return display;
}

PrivateDisplay::~PrivateDisplay()
{
    stopChild (windowManager);
    stopChild (server);
}
