/*
 * Starts the server and the gate on the first call to any function here, through one static
 * `Started` that later calls reuse, a failed start included.
 */
#include "SharedDisplay.h"

#include <cstdlib>
#include <memory>

namespace sharedDisplay
{
    namespace
    {
        struct Started
        {
            // Members are destroyed in reverse order, so the gate goes before the server it
            // forwards to.
            std::unique_ptr<PrivateDisplay> display;
            std::unique_ptr<XRequestGate> gate;
            std::string whyNot;
        };

        Started& started()
        {
            // Constructed before the bundle is loaded, so destroyed after it.
            static Started s = []
            {
                Started result;
                result.display = PrivateDisplay::start (&result.whyNot);
                if (result.display != nullptr)
                    result.gate = XRequestGate::open (result.display->name(), &result.whyNot);

                // Without a gate the display goes too, so get() reports either failure and DISPLAY
                // stays as it was.
                if (result.gate == nullptr)
                    result.display = nullptr;
                else
                    ::setenv ("DISPLAY", result.gate->name().c_str(), 1);

                return result;
            }();

            return s;
        }
    }

    void start() { started(); }

    const PrivateDisplay* get (std::string* whyNot)
    {
        if (whyNot != nullptr)
            *whyNot = started().whyNot;

        return started().display.get();
    }

    // Needs a successful start: check get() first.
    XRequestGate& gate() { return *started().gate; }
}
