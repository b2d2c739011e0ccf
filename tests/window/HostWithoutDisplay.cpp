/*
 * Keeps an editor view alive through about 200 ms of message pumping (50 rounds of 4 ms) and
 * returns 1 when no instance can be made.
 */
#include "HostWithoutDisplay.h"

#include "LoadedBundle.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <thread>

namespace hostWithoutDisplay
{
    int run()
    {
        using namespace Steinberg;

        {
            auto instance = loadedBundle::newInstance();
            if (instance == nullptr)
                return 1;

            auto view = owned (instance->controller().createView (Vst::ViewType::kEditor));

            for (int i = 0; i < 50; ++i)
            {
                loadedBundle::host().runPending();
                std::this_thread::sleep_for (std::chrono::milliseconds (4));
            }
        }

        // Runs whatever is still pending once the view and the instance are gone.
        loadedBundle::host().runPending();
        return 0;
    }
}
