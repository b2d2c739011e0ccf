#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Programs the window tests start: an X server, a window manager, this test
// program again as another host. Each ends with the test program, even when
// that one crashes, so no server is left holding a display number.
struct ChildOptions
{
    // DISPLAY for the child: this value, or none when empty; unset, the test program's own.
    std::optional<std::string> display;

    // A descriptor of ours the child gets as its descriptor 3.
    int passedAsDescriptor3 = -1;

    // Output and errors to /dev/null: the tests' own are what matters.
    bool quiet = true;
};

// The program is looked up in PATH. Returns the child's id, or -1.
pid_t startChild (const std::vector<std::string>& arguments, const ChildOptions& options);

// Asks the child to end and waits for it; `child` is then -1.
void stopChild (pid_t& child);

// Waits up to `limit` for the child to end of its own accord, and gives its
// wait status; past the limit, stops it and gives nothing. `child` is then -1.
std::optional<int> waitForChild (pid_t& child, std::chrono::milliseconds limit);
