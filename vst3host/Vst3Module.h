#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <memory>
#include <string>

namespace vst3host
{
    // A VST3 module loaded from disk the way a Linux host loads it: the shared
    // object inside the bundle is opened with dlopen, ModuleEntry is called with
    // its handle, then GetPluginFactory. Nothing of the plug-in is linked in.
    // Destroying the module releases the factory, calls ModuleExit and closes
    // the shared object.
    class Vst3Module final
    {
    public:
        // `path` is a bundle folder (Name.vst3, holding
        // Contents/<arch>-linux/Name.so) or a shared object itself. Gives nothing,
        // and the reason in `whyNot`, when any step fails.
        static std::unique_ptr<Vst3Module> load (const std::string& path, std::string* whyNot = nullptr);

        ~Vst3Module();

        Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory.get(); }

        // The factory seen through a later version of its interface, if it has it.
        template <typename FactoryInterface>
        Steinberg::IPtr<FactoryInterface> factoryAs() const
        {
            FactoryInterface* result = nullptr;
            if (pluginFactory->queryInterface (FactoryInterface::iid, reinterpret_cast<void**> (&result)) != Steinberg::kResultOk)
                return {};
            return Steinberg::owned (result);
        }

        const std::string& binaryPath() const noexcept { return sharedObjectPath; }

        // The shared object's location inside a bundle, for this machine's architecture.
        static std::string binaryPathInBundle (const std::string& bundlePath);

        // The other way round: the bundle folder a module's binary lies in,
        // three levels up (Name.vst3/Contents/<arch>-linux/Name.so).
        static std::string bundleOfBinary (const std::string& binaryPath);

    private:
        Vst3Module() = default;

        void* handle = nullptr;
        bool entered = false;
        std::string sharedObjectPath;
        Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;

        Vst3Module (const Vst3Module&) = delete;
        Vst3Module& operator= (const Vst3Module&) = delete;
    };
}
