/*
 * Listens as an X display of its own and relays each client's bytes to the real server in whole
 * messages, so that one chosen request can be held while a test acts. open() starts a thread that
 * runs the poll loop in run() and alone touches the connections. holdNext() arms the gate; the
 * thread meets the matching request, runs the action, forwards the request and then releases
 * waitUntilPassed(). What the server sends goes back unparsed. The destructor wakes the thread
 * through a pipe and joins it before closing the pipe.
 */
#include "XRequestGate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    int connectTo (const std::string& realDisplay)
    {
        const auto colon = realDisplay.find (':');
        if (colon == std::string::npos)
            return -1;

        // ":300.0" gives "300": the dot is at 4 and the colon at 0, so 3 characters are taken.
        // Without a dot the count is huge and substr stops at the end of the string.
        const auto number = realDisplay.substr (colon + 1, realDisplay.find ('.', colon) - colon - 1);
        const auto path = "/tmp/.X11-unix/X" + number;

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.c_str(), path.size());

        if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            if (fd >= 0)
                ::close (fd);
            return -1;
        }

        return fd;
    }

    bool writeAll (int fd, const std::uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t> (written);
        }

        return true;
    }

    // One client's connection: bytes from the client wait in `fromClient`
    // until whole requests can be passed on.
    struct Connection
    {
        int client = -1, server = -1;
        std::vector<std::uint8_t> fromClient;
        bool setUp = false;        // the connection set-up has gone through
        bool bigEndian = false;

        ~Connection()
        {
            ::close (client);
            ::close (server);
        }

        std::uint32_t card16 (size_t at) const
        {
            // Bytes 01 02 give 0x0102 = 258 for a big-endian client and 0x0201 = 513 for a
            // little-endian one.
            return bigEndian ? (std::uint32_t (fromClient[at]) << 8 | fromClient[at + 1])
                             : (std::uint32_t (fromClient[at + 1]) << 8 | fromClient[at]);
        }

        std::uint32_t card32 (size_t at) const
        {
            return bigEndian ? (card16 (at) << 16 | card16 (at + 2)) : (card16 (at + 2) << 16 | card16 (at));
        }

        static size_t padded (size_t n) { return (n + 3) & ~size_t (3); }

        // The size of the next whole message from the client, or 0 if it has
        // not all arrived.
        size_t nextMessageSize() const
        {
            if (! setUp)
            {
                if (fromClient.size() < 12)
                    return 0;
                // Both parts are padded to a multiple of 4: a name of 18 bytes and data of 16 give
                // 12 + 20 + 16 = 48.
                const auto size = 12 + padded (card16 (6)) + padded (card16 (8));
                return fromClient.size() >= size ? size : 0;
            }

            if (fromClient.size() < 4)
                return 0;

            // The length counts 4-byte units, header included: 2 means 8 bytes.
            size_t size = card16 (2) * 4u;
            if (size == 0) // the big-requests form: the length follows the header
            {
                if (fromClient.size() < 8)
                    return 0;
                size = card32 (4) * 4u;
            }

            return size != 0 && fromClient.size() >= size ? size : 0;
        }
    };
}

std::unique_ptr<XRequestGate> XRequestGate::open (const std::string& realDisplay, std::string* whyNot)
{
    std::unique_ptr<XRequestGate> gate (new XRequestGate());

    for (int number = 100; number < 200 && gate->listening == nullptr; ++number)
        gate->listening = DisplaySockets::listen (number);

    if (gate->listening == nullptr || ::pipe2 (gate->wakeUp, O_CLOEXEC) != 0)
    {
        if (whyNot != nullptr)
            *whyNot = "no free display number for the request gate";
        return {};
    }

    gate->realDisplayName = realDisplay;
    gate->displayName = gate->listening->displayName();
    // Started last, since run() reads the listening sockets, the pipe and the real display's name
    // without a lock.
    gate->thread = std::thread ([g = gate.get()] { g->run(); });
    return gate;
}

XRequestGate::~XRequestGate()
{
    // open() may drop a gate whose thread never started, so there may be nothing to join.
    if (thread.joinable())
    {
        const char stop = 0;
        [[maybe_unused]] const auto ignored = ::write (wakeUp[1], &stop, 1);
        thread.join();
    }

    for (const int fd : wakeUp)
        if (fd >= 0)
            ::close (fd);
}

// Arms one hold, replacing an earlier one not yet met. The action must not be empty, because
// waitUntilPassed() is released only for a request whose action ran. Clearing hasPassed keeps an
// earlier pass from answering the next wait.
void XRequestGate::holdNext (std::uint8_t opcode, std::uint32_t resource, std::function<void()> action)
{
    std::lock_guard<std::mutex> guard (lock);
    heldOpcode = opcode;
    heldResource = resource;
    whileHeld = std::move (action);
    holding = true;
    hasPassed = false;
}

// False on timeout. The flag stays set, so later calls return true at once until holdNext() clears
// it.
bool XRequestGate::waitUntilPassed (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    return passed.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return hasPassed; });
}

void XRequestGate::run()
{
    std::vector<std::unique_ptr<Connection>> connections;

    for (;;)
    {
        const int sockets[] = { listening->abstractSocket(), listening->pathSocket() };
        std::vector<pollfd> watched { { wakeUp[0], POLLIN, 0 }, { sockets[0], POLLIN, 0 }, { sockets[1], POLLIN, 0 } };
        for (const auto& c : connections)
        {
            watched.push_back ({ c->client, POLLIN, 0 });
            watched.push_back ({ c->server, POLLIN, 0 });
        }

        if (::poll (watched.data(), watched.size(), -1) < 0)
            continue;

        if (watched[0].revents != 0)
            return;

        for (int l = 0; l < 2; ++l)
        {
            if ((watched[size_t (l) + 1].revents & POLLIN) == 0)
                continue;

            auto connection = std::make_unique<Connection>();
            connection->client = ::accept4 (sockets[l], nullptr, nullptr, SOCK_CLOEXEC);
            connection->server = connectTo (realDisplayName);
            if (connection->client >= 0 && connection->server >= 0)
                connections.push_back (std::move (connection));
        }

        // Erasing inside the loop below would shift the later connections under its running index,
        // so ended ones are only noted there.
        std::vector<Connection*> finished;

        for (size_t i = 0; i < connections.size(); ++i)
        {
            auto& c = *connections[i];
            const auto& fromClient = watched[3 + 2 * i];
            const auto& fromServer = watched[4 + 2 * i];
            std::uint8_t buffer[65536];

            // Any event counts, a hang-up or an error included; a read that then gives nothing
            // ends the connection.
            if (fromServer.revents != 0)
            {
                const auto got = ::read (c.server, buffer, sizeof (buffer));
                if (got <= 0 || ! writeAll (c.client, buffer, static_cast<size_t> (got)))
                {
                    finished.push_back (&c);
                    continue;
                }
            }

            if (fromClient.revents != 0)
            {
                const auto got = ::read (c.client, buffer, sizeof (buffer));
                if (got <= 0)
                {
                    finished.push_back (&c);
                    continue;
                }

                c.fromClient.insert (c.fromClient.end(), buffer, buffer + got);
                // The first byte a client sends names its byte order, 'B' for big-endian. It must
                // be known before nextMessageSize() reads any length.
                if (c.fromClient.size() >= 1 && ! c.setUp)
                    c.bigEndian = c.fromClient[0] == 'B';
            }

            // Pass on every whole message; hold the one the test asked for.
            while (const auto size = c.nextMessageSize())
            {
                std::function<void()> action;

                // The set-up message has no opcode, so it is never held, and a request under 8
                // bytes has no resource field at offset 4 to compare.
                if (c.setUp && size >= 8)
                {
                    std::lock_guard<std::mutex> guard (lock);
                    if (holding && c.fromClient[0] == heldOpcode && c.card32 (4) == heldResource)
                    {
                        holding = false;
                        action = std::move (whileHeld);
                    }
                }

                // Runs on the gate's thread with `lock` released, so it may call holdNext().
                // Nothing passes the gate in either direction until it returns, so it must not
                // wait for a reply that comes through the gate.
                if (action)
                    action();

                writeAll (c.server, c.fromClient.data(), size);
                c.fromClient.erase (c.fromClient.begin(), c.fromClient.begin() + static_cast<long> (size));
                c.setUp = true;

                if (action)
                {
                    // Reported after the write, so the waiter knows the request was handed to the
                    // server's socket, not that the server has carried it out.
                    std::lock_guard<std::mutex> guard (lock);
                    hasPassed = true;
                    passed.notify_all();
                }
            }
        }

        for (auto* gone : finished)
            for (auto it = connections.begin(); it != connections.end(); ++it)
                if (it->get() == gone)
                {
                    connections.erase (it);
                    break;
                }
    }
}
