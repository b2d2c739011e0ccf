/*
 * Plays the host over its own Xlib connection and sorts X errors by the connection they came from.
 * The constructor opens the connection and installs the process-wide handler; the destructor puts
 * the previous one back. Requests go out through that connection, and the waits poll its event
 * queue for a given window and event type. The handler and asTheWindowManager() share the globals
 * below: errors on the two connections named there are dropped, others are kept as text until
 * takeErrorsFromOtherConnections() collects them.
 */
#include "X11Host.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace
{
    // Xlib calls the handler from whichever thread reads the error.
    std::mutex errorsLock;
    Display* hostDisplay = nullptr;
    Display* windowManagerDisplay = nullptr;
    std::vector<std::string> errorsFromOtherConnections;

    int hostErrorHandler (Display* display, XErrorEvent* event)
    {
        if (display == hostDisplay || display == windowManagerDisplay)
            return 0;

        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));

        char described[256] = {};
        std::snprintf (described, sizeof (described), "%s (request %d, resource 0x%lx)",
                       text, event->request_code, event->resourceid);

        std::lock_guard<std::mutex> lock (errorsLock);
        errorsFromOtherConnections.emplace_back (described);
        return 0;
    }
}

X11Host::X11Host (const std::string& displayName)
{
    display = XOpenDisplay (displayName.c_str());
    // With no display no handler is installed and the destructor has nothing to undo; check
    // isOpen() before calling the rest.
    if (display == nullptr)
        return;

    // Set before the handler goes in, so that it can tell the host's errors apart from the start.
    // There is one such pointer, so only one X11Host may be alive at a time.
    hostDisplay = display;
    handlerBefore = XSetErrorHandler (hostErrorHandler);

    wmProtocols = XInternAtom (display, "WM_PROTOCOLS", False);
    wmDeleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    xembed = XInternAtom (display, "_XEMBED", False);
    netCloseWindow = XInternAtom (display, "_NET_CLOSE_WINDOW", False);
}

X11Host::~X11Host()
{
    if (display == nullptr)
        return;

    // Closing syncs the connection and can still bring errors in, so the handler and hostDisplay
    // stay until it is done.
    XCloseDisplay (display);
    XSetErrorHandler (handlerBefore);
    hostDisplay = nullptr;
}

Window X11Host::openTopLevel (int width, int height)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                             static_cast<unsigned> (width), static_cast<unsigned> (height), 0, 0, 0);
    // Selected before mapping, or the ReparentNotify and MapNotify waited for below could be
    // missed.
    XSelectInput (display, window, StructureNotifyMask);
    XStoreName (display, window, "LumoDrave test host");
    XSetWMProtocols (display, window, &wmDeleteWindow, 1);
    XMapWindow (display, window);

    // A window manager reparents the window into its frame before mapping it.
    const bool managed = waitForEvent (window, ReparentNotify, 1000);
    // No frame after a second is taken to mean that no window manager runs; the server then maps
    // the window directly, so a short wait of 100 ms is used.
    waitForEvent (window, MapNotify, managed ? 1000 : 100);
    XSync (display, False);
    return window;
}

// Returns the first viewable child, from the bottom of the stacking order up, or 0. A child
// destroyed between the query and XGetWindowAttributes makes that call return 0 and is passed
// over; the handler drops the error.
Window X11Host::viewableChildOf (Window parent)
{
    Window root = 0, parentOfParent = 0, found = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

namespace
{
    // A client message about `window` in the 32-bit form both protocols use:
    // the time first, then what is asked.
    XEvent clientMessage (Window window, Atom type, long what)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = what;
        return event;
    }
}

void X11Host::send (Window embedded, XEmbed message)
{
    auto event = clientMessage (embedded, xembed, static_cast<long> (message));

    // With no event mask, the event goes to the client that made the window.
    XSendEvent (display, embedded, False, NoEventMask, &event);
    XFlush (display);
}

void X11Host::focus (Window window)
{
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XFlush (display);
}

void X11Host::click (Window window, int x, int y)
{
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        // The state is the one just before the event: no button for the press, Button1Mask for the
        // release.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;

        const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        XSendEvent (display, window, False, mask, &event);
    }

    XFlush (display);
}

void X11Host::askWindowManagerToClose (Window topLevel)
{
    auto event = clientMessage (topLevel, netCloseWindow, 2); // 2: from a pager or taskbar, the user asked

    // Sent to the root, where a window manager listens with SubstructureRedirectMask; the window
    // to close is named inside the message.
    XSendEvent (display, DefaultRootWindow (display), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (display);
}

bool X11Host::waitForDeleteRequest (Window topLevel)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (1);

    while (std::chrono::steady_clock::now() < giveUp)
    {
        XEvent event {};
        // Each check removes the message it finds, so other client messages to this window are
        // consumed and dropped while waiting.
        if (XCheckTypedWindowEvent (display, topLevel, ClientMessage, &event)
            && event.xclient.message_type == wmProtocols
            && static_cast<Atom> (event.xclient.data.l[0]) == wmDeleteWindow)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

bool X11Host::waitForEvent (Window window, int type, int milliseconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < giveUp)
    {
        XEvent event {};
        // Takes only the matching event off the queue; other types stay there for a later wait.
        if (XCheckTypedWindowEvent (display, window, type, &event))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

// Gives 0 when the query fails, as `parent` then keeps its initial value.
Window X11Host::parentOf (Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    XQueryTree (display, window, &root, &parent, &children, &numChildren);
    if (children != nullptr)
        XFree (children);

    return parent;
}

void X11Host::asTheWindowManager (const std::string& displayName, const std::function<void (Display*)>& change)
{
    auto* windowManager = XOpenDisplay (displayName.c_str());
    if (windowManager == nullptr)
        return;

    {
        std::lock_guard<std::mutex> lock (errorsLock);
        windowManagerDisplay = windowManager;
    }

    change (windowManager);
    // Brings in the errors of `change` while windowManagerDisplay still names this connection;
    // after the reset they would be noted as foreign ones.
    XSync (windowManager, False);

    {
        std::lock_guard<std::mutex> lock (errorsLock);
        windowManagerDisplay = nullptr;
    }

    XCloseDisplay (windowManager);
}

std::vector<std::string> X11Host::takeErrorsFromOtherConnections()
{
    // This round trip covers the host's own connection only. An error on another connection is
    // noted when that connection reads it.
    XSync (display, False);
    std::lock_guard<std::mutex> lock (errorsLock);
    return std::exchange (errorsFromOtherConnections, {});
}
