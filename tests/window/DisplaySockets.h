#pragma once

#include <memory>
#include <string>

// The two sockets an X server listens on as display `:N` on Linux, as clients
// try them: the abstract one, then the one with a file in /tmp/.X11-unix.
class DisplaySockets final
{
public:
    // Nothing when another program has the number.
    static std::unique_ptr<DisplaySockets> listen (int number);

    ~DisplaySockets();

    DisplaySockets (const DisplaySockets&) = delete;
    DisplaySockets& operator= (const DisplaySockets&) = delete;

    int abstractSocket() const noexcept { return sockets[0]; }
    int pathSocket() const noexcept { return sockets[1]; }

    // ":N", for DISPLAY.
    const std::string& displayName() const noexcept { return name; }

    // Whether a client has connected and waits to be accepted.
    bool hasWaitingClient() const;

private:
    DisplaySockets() = default;

    int sockets[2] = { -1, -1 };
    std::string name, path;
};
