/*
 * Claims a display number by binding both of its sockets, without ever accepting a client. A
 * failure part way returns nothing, and the destructor closes whatever was opened by then.
 */
#include "DisplaySockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace
{
    int listenOn (const std::string& path, bool abstract)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no file behind it.
        const auto offset = abstract ? 1u : 0u;
        std::memcpy (address.sun_path + offset, path.c_str(), path.size());
        // An abstract name is exactly the bytes counted, so no terminator is included; a file path
        // counts its own. For display 7 both give 20: 2 + 1 + 17, and 2 + 17 + 1.
        const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (fd, 4) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
}

std::unique_ptr<DisplaySockets> DisplaySockets::listen (int number)
{
    std::unique_ptr<DisplaySockets> display (new DisplaySockets());
    display->name = ":" + std::to_string (number);
    const auto path = "/tmp/.X11-unix/X" + std::to_string (number);

    if (::access (path.c_str(), F_OK) == 0)
        return {};

    display->sockets[0] = listenOn (path, true);
    if (display->sockets[0] < 0)
        return {};

    display->sockets[1] = listenOn (path, false);
    if (display->sockets[1] < 0)
        return {};

    // Set only once both binds have succeeded, so that the destructor never unlinks a socket file
    // another program made.
    display->path = path;
    return display;
}

DisplaySockets::~DisplaySockets()
{
    for (const int fd : sockets)
        if (fd >= 0)
            ::close (fd);

    if (! path.empty())
        ::unlink (path.c_str());
}

bool DisplaySockets::hasWaitingClient() const
{
    pollfd waiting[] = { { sockets[0], POLLIN, 0 }, { sockets[1], POLLIN, 0 } };
    // A zero timeout makes this return at once, and the client stays queued.
    return ::poll (waiting, 2, 0) > 0;
}
