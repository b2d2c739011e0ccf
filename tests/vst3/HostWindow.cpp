#include "HostWindow.h"

#include <X11/Xlib.h>

namespace
{
    // Xlib's default handler ends the process on any protocol error. Without a
    // window manager some window properties name atoms that do not exist, which
    // a real host's error handler shrugs off; so does ours.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    // The handler is the process's, not the window's; one window at a time.
    XErrorHandler previousErrorHandler = nullptr;
}

HostWindow::HostWindow (int width, int height)
{
    previousErrorHandler = XSetErrorHandler (ignoreXError);
    connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return;

    window = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0,
                                  static_cast<unsigned> (width), static_cast<unsigned> (height), 0, 0, 0);
    XMapWindow (connection, window);
    XSync (connection, False);
}

HostWindow::~HostWindow()
{
    if (connection != nullptr)
    {
        if (window != 0)
            XDestroyWindow (connection, window);
        XCloseDisplay (connection);
    }

    XSetErrorHandler (previousErrorHandler);
}
