/*
 * Turns a path into a running plug-in module and undoes that on destruction. Loading settles the
 * shared object's path, opens it, looks up its entry points by name, enters it and takes its
 * factory. Each stage records its result in the module object itself, so an early return on
 * failure lets the destructor undo just the stages that were reached.
 */
#include "Vst3Module.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace vst3host
{
    namespace
    {
        using ModuleEntryFunction = bool (*) (void*);
        using ModuleExitFunction = bool (*)();
        using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();

        bool isDirectory (const std::string& path)
        {
            struct stat info {};
            // A path that cannot be examined counts as no directory, so load() passes it to dlopen
            // unchanged and the error comes from there.
            return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        std::string architectureFolder()
        {
           #if defined (__x86_64__)
            return "x86_64-linux";
           #elif defined (__aarch64__)
            return "aarch64-linux";
           #elif defined (__i386__)
            return "i386-linux";
           #else
            #error "Unknown architecture for a Linux VST3 bundle"
           #endif
        }

        template <typename Function>
        Function symbol (void* handle, const char* name)
        {
            return reinterpret_cast<Function> (::dlsym (handle, name));
        }

        void fail (std::string* whyNot, std::string reason)
        {
            if (whyNot != nullptr)
                *whyNot = std::move (reason);
        }
    }

    std::string Vst3Module::bundleOfBinary (const std::string& binaryPath)
    {
        auto path = binaryPath;
        // Each round cuts the last path component: /p/Gain.vst3/Contents/x86_64-linux/Gain.so
        // becomes /p/Gain.vst3 after three. A path without a slash stays as it is.
        for (int level = 0; level < 3; ++level)
            path = path.substr (0, path.find_last_of ('/'));
        return path;
    }

    std::string Vst3Module::binaryPathInBundle (const std::string& bundlePath)
    {
        auto bundle = bundlePath;
        // Trailing slashes would leave the name below empty; a lone "/" is kept.
        while (bundle.size() > 1 && bundle.back() == '/')
            bundle.pop_back();

        const auto slash = bundle.find_last_of ('/');
        auto name = slash == std::string::npos ? bundle : bundle.substr (slash + 1);

        // Only a ".vst3" at the very end is removed, so Gain.vst3 gives Gain.so while
        // Gain.vst3.old keeps its full name.
        if (const auto dot = name.rfind (".vst3"); dot != std::string::npos && dot + 5 == name.size())
            name.erase (dot);

        return bundle + "/Contents/" + architectureFolder() + "/" + name + ".so";
    }

    std::unique_ptr<Vst3Module> Vst3Module::load (const std::string& path, std::string* whyNot)
    {
        std::unique_ptr<Vst3Module> module (new Vst3Module());
        module->sharedObjectPath = isDirectory (path) ? binaryPathInBundle (path) : path;

        // RTLD_LOCAL keeps this module's symbols out of the lookup for libraries loaded later,
        // which matters because modules export the same entry point names.
        module->handle = ::dlopen (module->sharedObjectPath.c_str(), RTLD_LAZY | RTLD_LOCAL);

        if (module->handle == nullptr)
        {
            // dlerror clears its message when read, so it is called once and the pointer kept.
            const auto* error = ::dlerror();
            fail (whyNot, "dlopen failed: " + std::string (error != nullptr ? error : "unknown error"));
            return {};
        }

        const auto entry = symbol<ModuleEntryFunction> (module->handle, "ModuleEntry");
        const auto getFactory = symbol<GetFactoryFunction> (module->handle, "GetPluginFactory");

        if (entry == nullptr || getFactory == nullptr)
        {
            fail (whyNot, "the module does not export ModuleEntry and GetPluginFactory");
            return {};
        }

        if (! entry (module->handle))
        {
            fail (whyNot, "ModuleEntry returned false");
            return {};
        }

        // Set only after ModuleEntry succeeded, so that the destructor does not call ModuleExit
        // for a module that refused to start.
        module->entered = true;

        // The factory comes with one reference, which is ours.
        module->pluginFactory = Steinberg::owned (getFactory());

        if (module->pluginFactory == nullptr)
        {
            fail (whyNot, "GetPluginFactory returned nothing");
            return {};
        }

        return module;
    }

    Vst3Module::~Vst3Module()
    {
        // The factory's code lives in the shared object, so its reference must go before
        // ModuleExit and dlclose.
        pluginFactory.reset();

        if (entered)
            if (const auto exit = symbol<ModuleExitFunction> (handle, "ModuleExit"))
                exit();

        if (handle != nullptr)
            ::dlclose (handle);
    }
}
