#pragma once

#include "DisplaySockets.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A display of its own that passes every byte on to a real X server, and can
// hold back one request of its clients until the test has changed the
// display: so a test can destroy a window between two requests of the
// plug-in's, which is otherwise a race measured in microseconds.
//
// Only the requests are read, to find where each begins; replies, events and
// errors pass as they come.
class XRequestGate final
{
public:
    // Listens as display `:N` (the first free number from 100) for clients of
    // the server `realDisplay` names. Nothing, with the reason, when it cannot.
    static std::unique_ptr<XRequestGate> open (const std::string& realDisplay, std::string* whyNot);

    ~XRequestGate();

    XRequestGate (const XRequestGate&) = delete;
    XRequestGate& operator= (const XRequestGate&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const noexcept { return displayName; }

    // The next request with this major opcode whose first argument is
    // `resource` (a window, for most requests on one) waits until `whileHeld`
    // has run, on the gate's thread, then goes on to the server.
    void holdNext (std::uint8_t opcode, std::uint32_t resource, std::function<void()> whileHeld);

    // Whether the held request has come and gone, within the time given.
    bool waitUntilPassed (int milliseconds);

private:
    XRequestGate() = default;
    void run();

    std::string displayName, realDisplayName;
    std::unique_ptr<DisplaySockets> listening;
    int wakeUp[2] = { -1, -1 };
    std::thread thread;

    std::mutex lock;
    std::condition_variable passed;
    std::uint8_t heldOpcode = 0;
    std::uint32_t heldResource = 0;
    std::function<void()> whileHeld;
    bool holding = false, hasPassed = false;
};
