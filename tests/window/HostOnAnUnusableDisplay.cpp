/*
 * Acts as a host with its own X connection and error handler, loads the plug-in, runs it briefly
 * and unloads it. The result names the first check that failed: afterwards the host's handler must
 * still be installed, the binary still mapped, and an error of the host's own still delivered.
 */
#include "HostOnAnUnusableDisplay.h"

#include "LoadedBundle.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace hostOnAnUnusableDisplay
{
    namespace
    {
        int hostErrors = 0;

        int hostHandler (Display*, XErrorEvent*)
        {
            ++hostErrors;
            return 0;
        }

        // Compares line ends, since a mapping's path comes last on its line.
        bool isMapped (const std::string& path)
        {
            std::ifstream maps ("/proc/self/maps");
            for (std::string line; std::getline (maps, line);)
                if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
                    return true;
            return false;
        }
    }

    int run()
    {
        auto* own = XOpenDisplay (nullptr);
        if (own == nullptr)
            return noDisplay;

        XSetErrorHandler (hostHandler);
        std::string binary;

        {
            vst3host::HostContext host;
            auto module = vst3host::Vst3Module::load (loadedBundle::bundlePath());
            if (module == nullptr)
                return noInstance;
            // The kernel lists resolved paths, so links must be followed before comparing.
            char canonical[PATH_MAX] = {};
            if (::realpath (module->binaryPath().c_str(), canonical) == nullptr)
                return noInstance;
            binary = canonical;

            {
                // The framework opens the display as its message machinery starts.
                auto instance = vst3host::PluginInstance::create (*module, host);
                if (instance == nullptr)
                    return noInstance;

                for (int i = 0; i < 20; ++i)
                {
                    host.runPending();
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            }

            // The instance is gone but its module is still loaded, so work it left pending can run
            // here.
            host.runPending();
        }

        // Setting a handler returns the previous one, which shows whether ours was replaced.
        if (XSetErrorHandler (hostHandler) != hostHandler)
            return handlerLeftInstalled;

        if (! isMapped (binary))
            return moduleUnmapped;

        XWindowAttributes attributes {};
        XGetWindowAttributes (own, 0x1fffffff, &attributes);  // a window that cannot exist
        XSync (own, False);
        XCloseDisplay (own);

        // Exactly one: 0 means the deliberate error was lost, 2 that another had already reached
        // the handler.
        return hostErrors == 1 ? allWell : hostErrorLost;
    }
}
