#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The host's side of the plug-in's window on Linux, as a GTK host has it: a
// connection of its own to the display, top-level windows the window manager
// frames, the XEmbed messages a socket sends to the window embedded in it,
// and one process-wide X error handler that ends the host on an error it did
// not expect. Here the handler only notes such errors, so a test can count
// them; errors on the host's own connection are the host's business and are
// not counted (a toolkit expects those of its racy requests).
class X11Host final
{
public:
    explicit X11Host (const std::string& displayName);
    ~X11Host();

    X11Host (const X11Host&) = delete;
    X11Host& operator= (const X11Host&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }
    Display* connection() const noexcept { return display; }

    // A top-level window, mapped and, when a window manager runs, framed by it
    // (it waits for that, up to a second).
    Window openTopLevel (int width, int height);

    // The window the plug-in put inside `parent`, once it is viewable there;
    // 0 when none appears while `runPlugIn` is called for up to two seconds.
    template <typename RunPlugIn>
    Window waitForEmbeddedWindow (Window parent, RunPlugIn&& runPlugIn);

    // XEmbed: what a socket tells the window embedded in it.
    enum class XEmbed : long { windowActivate = 1, windowDeactivate = 2, focusIn = 4, focusOut = 5 };
    void send (Window embedded, XEmbed message);

    // Gives the keyboard focus to a window, as a host does when the user clicks into the editor.
    void focus (Window window);

    // A click of the first mouse button at a point of a window: its press and
    // its release, as the server would deliver them to the window's client.
    void click (Window window, int x, int y);

    // Asks the window manager to close a top-level window, as its close button does.
    void askWindowManagerToClose (Window topLevel);

    // Waits up to a second for the window manager's WM_DELETE_WINDOW to `topLevel`.
    bool waitForDeleteRequest (Window topLevel);

    // The parent of a window (the frame, for a top-level window a window manager framed).
    Window parentOf (Window window);

    // Runs `change` on a connection of its own, as a window manager does;
    // its errors are not the plug-in's either.
    static void asTheWindowManager (const std::string& displayName, const std::function<void (Display*)>& change);

    // Every error from a connection other than the host's since the last call:
    // each would have ended a GTK host.
    std::vector<std::string> takeErrorsFromOtherConnections();

private:
    Window viewableChildOf (Window parent);
    bool waitForEvent (Window window, int type, int milliseconds);

    Display* display = nullptr;
    XErrorHandler handlerBefore = nullptr;
    Atom wmProtocols = 0, wmDeleteWindow = 0, xembed = 0, netCloseWindow = 0;
};

template <typename RunPlugIn>
Window X11Host::waitForEmbeddedWindow (Window parent, RunPlugIn&& runPlugIn)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        runPlugIn();

        if (const auto child = viewableChildOf (parent))
            return child;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return 0;
}
