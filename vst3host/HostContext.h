#pragma once

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace vst3host
{
    // What the host hands to the factory and to every component and controller it
    // creates: its name, and the run loop that Linux plug-ins need because the
    // platform has no shared one. A plug-in that takes the run loop treats the
    // thread that registers with it as its message thread, so create, drive and
    // destroy plug-ins on one thread and call runPending() on it to deliver
    // their messages and timers.
    //
    // Components and controllers are connected directly, so the host makes no
    // message objects of its own.
    class HostContext final : public Steinberg::Vst::IHostApplication,
                              public Steinberg::Linux::IRunLoop
    {
    public:
        // Where plug-ins find the run loop. Some hosts hand it to everything they
        // make; others lend it only to an editor's view, through the frame they
        // put it in (see PlugFrame), so that a plug-in without an open editor
        // runs its messages on a thread of its own.
        enum class RunLoopOffer { toEveryObject, onlyToViews };

        explicit HostContext (std::string hostName = "LumoDrave test host",
                              RunLoopOffer offer = RunLoopOffer::toEveryObject);
        ~HostContext();

        // Calls the handlers whose file descriptors are readable and the timers
        // that are due. Returns how many callbacks it made.
        int runPending();

        // The host's loop for a while: sleeps until a registered descriptor is
        // readable or a timer is due, then runs what is pending, until the time
        // is up. Returns how many callbacks it made.
        int runFor (std::chrono::milliseconds);

        size_t numEventHandlers() const noexcept { return eventHandlers.size(); }
        size_t numTimers() const noexcept { return timers.size(); }

        // IHostApplication
        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

        // IRunLoop
        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

        // The host owns this object; plug-ins only borrow it, so the count is
        // kept for honesty but never deletes.
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
        Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    private:
        using Clock = std::chrono::steady_clock;

        struct EventHandler
        {
            Steinberg::Linux::IEventHandler* handler;
            Steinberg::Linux::FileDescriptor fd;
        };

        struct Timer
        {
            Steinberg::Linux::ITimerHandler* handler;
            Clock::duration interval;
            Clock::time_point due;
        };

        bool isRegistered (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) const;
        bool isRegistered (Steinberg::Linux::ITimerHandler*) const;

        std::string name;
        RunLoopOffer runLoopOffer;
        std::vector<EventHandler> eventHandlers;
        std::vector<Timer> timers;
        std::atomic<Steinberg::uint32> refs { 1 };
    };
}
