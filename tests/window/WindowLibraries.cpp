#include <dlfcn.h>

#include <initializer_list>

// The libraries the plug-in's window brings in keep caches for the life of the
// process (fonts, X extensions), reachable from their own data. The bundle and
// the X libraries its framework opens go when the plug-in goes; kept loaded
// from the start of every program that opens the plug-in's window, their
// caches stay reachable, as in any host, and a checked build's leak report at
// exit judges only what leaked.
namespace
{
    [[maybe_unused]] const bool windowLibrariesKept = []
    {
        for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                  "libXrender.so.1", "libXrandr.so.2", "libfontconfig.so.1", "libfreetype.so.6" })
            dlopen (name, RTLD_NOW | RTLD_NODELETE);

        return true;
    }();
}
