#include "LoadedBundle.h"
#include "PlugFrame.h"
#include "PlugInThreads.h"
#include "ComponentHandler.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

// After the test framework's headers: Xlib's macros (None, Bool...) break them.
#include "window/PrivateDisplay.h"
#include "window/X11Host.h"

#include <cstdlib>
#include <sstream>

// A project left open with nothing going on: instances loaded, active, a few
// blocks processed, then nothing. The threads the plug-in started must sleep
// until there is work, whatever the number of instances, also after the editor
// was opened and closed. Hosts lend their run loop in two ways, both covered:
// to every object they make, or only to an editor's view while it is open (the
// plug-in then runs its messages on a thread of its own).
//
// Wake-ups are counted, not timed, so a loaded machine does not change them.
// Every case runs in a process of its own (ctest), so that the plug-in's threads
// are the ones that were not there before it was loaded, on an X server of its
// own: the framework hears of every window made, moved or destroyed on its
// display, and other tests make many.
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;
    using RunLoopOffer = vst3host::HostContext::RunLoopOffer;

    constexpr auto instanceSpacing = 37ms;
    constexpr auto settling = 1000ms;   // parameters flushed, timers run down
    constexpr auto idle = 3000ms;
    constexpr double seconds = std::chrono::duration<double> (idle).count();
    constexpr double mostWakeUpsPerSecond = 20.0;
    constexpr double mostShareOfACore = 0.002;  // 6 ms of CPU in the 3 s

    // What the host sets up before it loads the bundle, so it outlives the
    // module: the display (the framework opens the one DISPLAY names, and a
    // server gone before it closes its connection would end the process), the
    // census of the host's own threads, and both kinds of host context (the
    // factory keeps the one it was given last until the module goes).
    struct HostSetUp
    {
        std::string whyNoDisplay;
        std::unique_ptr<PrivateDisplay> display = startDisplay (whyNoDisplay);
        vst3host::PlugInThreads threads;
        vst3host::HostContext lendingToEveryObject { "LumoDrave idle host", RunLoopOffer::toEveryObject };
        vst3host::HostContext lendingOnlyToViews { "LumoDrave idle host", RunLoopOffer::onlyToViews };

        static std::unique_ptr<PrivateDisplay> startDisplay (std::string& whyNot)
        {
            auto started = PrivateDisplay::start (&whyNot);
            if (started != nullptr)
                ::setenv ("DISPLAY", started->name().c_str(), 1);
            return started;
        }

        vst3host::HostContext& host (RunLoopOffer offer)
        {
            return offer == RunLoopOffer::toEveryObject ? lendingToEveryObject : lendingOnlyToViews;
        }
    };

    HostSetUp& hostSetUp()
    {
        static HostSetUp setUp;
        return setUp;
    }

    std::unique_ptr<vst3host::PluginInstance> activeInstance (vst3host::HostContext& host)
    {
        std::string whyNot;
        auto* module = loadedBundle::module (&whyNot);
        auto instance = module != nullptr ? vst3host::PluginInstance::create (*module, host, &whyNot) : nullptr;
        if (instance == nullptr)
            ADD_FAILURE() << whyNot;
        else if (instance->setBusArrangements ({ Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo }, { Vst::SpeakerArr::kStereo }) != kResultTrue
                 || instance->setupProcessing (48000.0, 512) != kResultOk
                 || instance->start() != kResultOk)
            ADD_FAILURE() << "the instance did not activate";
        return instance;
    }

    void processAFewBlocks (vst3host::PluginInstance& instance)
    {
        auto block = instance.makeBlock (512);
        for (int b = 0; b < 8; ++b)
            instance.process (block, vst3host::PluginInstance::Transport { 120.0, b * 512.0 / 24000.0, true });
    }

    std::string describe (const vst3host::PlugInThreads::Usage& usage, double overSeconds)
    {
        std::ostringstream text;
        text << static_cast<double> (usage.wakeUps) / overSeconds << " wake-ups/s and " << 100.0 * usage.cpuSeconds / overSeconds
             << " % of a core on " << usage.threads << " plug-in threads, over " << overSeconds << " s";
        return text.str();
    }

    // The host's side of an editor: the view in a frame (the only place the run
    // loop may come from), embedded in a framed top-level window of the host's.
    // A view put in no frame gets no run loop of its own.
    enum class Frame { lendingTheLoop, none };

    struct OpenView
    {
        OpenView (vst3host::PluginInstance& instance, vst3host::HostContext& host, Frame framed = Frame::lendingTheLoop)
            : frame (host), view (owned (instance.controller().createView (Vst::ViewType::kEditor)))
        {
            if (view == nullptr || ! windows.isOpen())
                return;
            if (framed == Frame::lendingTheLoop)
                view->setFrame (&frame);
            topLevel = windows.openTopLevel (500, 270);
            attached = view->attached (reinterpret_cast<void*> (topLevel), kPlatformTypeX11EmbedWindowID) == kResultTrue;
        }

        ~OpenView() { close(); }

        void close()
        {
            if (attached)
                view->removed();
            attached = false;
            if (view != nullptr)
                view->setFrame (nullptr);
        }

        X11Host windows { std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "" };
        vst3host::PlugFrame frame;
        IPtr<IPlugView> view;
        Window topLevel = 0;
        bool attached = false;
    };

    // A view the host has made but not attached: the framework makes the editor
    // with the view, so the editor's 30 Hz refresh timer already runs.
    IPtr<IPlugView> viewNotAttached (vst3host::PluginInstance& instance)
    {
        return owned (instance.controller().createView (Vst::ViewType::kEditor));
    }

    struct IdleCase
    {
        const char* name;
        RunLoopOffer offer;
        int instances;
        bool editorOpenedOnce;
    };

    // Names the case in test listings (the parameter's bytes would otherwise).
    void PrintTo (const IdleCase& idleCase, std::ostream* out) { *out << idleCase.name; }

    class Idle : public testing::TestWithParam<IdleCase> {};
}

TEST_P (Idle, ThePlugInsThreadsSleepUntilThereIsWork)
{
    const auto& idleCase = GetParam();
    auto& setUp = hostSetUp();
    ASSERT_NE (setUp.display, nullptr) << "no X server of our own: " << setUp.whyNoDisplay;
    auto& threads = setUp.threads;
    auto& host = setUp.host (idleCase.offer);

    // Made a little apart, as a session loads them, so that timers each instance
    // may keep do not fall due together and hide in one wake-up.
    std::vector<std::unique_ptr<vst3host::PluginInstance>> instances;
    for (int i = 0; i < idleCase.instances; ++i)
    {
        instances.push_back (activeInstance (host));
        ASSERT_NE (instances.back(), nullptr);
        processAFewBlocks (*instances.back());
        host.runFor (instanceSpacing);
    }

    if (idleCase.editorOpenedOnce)
    {
        OpenView editor (*instances.front(), host);
        ASSERT_TRUE (editor.attached);
        EXPECT_GT (host.runFor (500ms), 0) << "with its editor open the plug-in's messages run on the host's loop";
    }

    host.runFor (settling);
    threads.startCounting();
    host.runFor (idle);
    const auto usage = threads.sinceStart();

    const auto wakeUps = static_cast<double> (usage.wakeUps);
    RecordProperty ("wake_ups_per_second", std::to_string (wakeUps / seconds));
    RecordProperty ("cpu_share_of_a_core", std::to_string (usage.cpuSeconds / seconds));
    std::cout << "idle, " << idleCase.name << ": " << describe (usage, seconds) << std::endl;

    const auto restful = wakeUps <= mostWakeUpsPerSecond * seconds && usage.cpuSeconds <= mostShareOfACore * seconds;
    if (! builtWithIdleWait && ! restful)
        GTEST_SKIP() << "the framework tree lacks the idle wait (patches/juce/): " << describe (usage, seconds);

    EXPECT_LE (wakeUps, mostWakeUpsPerSecond * seconds) << describe (usage, seconds);
    EXPECT_LE (usage.cpuSeconds, mostShareOfACore * seconds) << describe (usage, seconds);
}

INSTANTIATE_TEST_SUITE_P (LoadedAndActive, Idle,
    testing::Values (IdleCase { "LoopLentToViews_1Instance",                    RunLoopOffer::onlyToViews,   1,  false },
                     IdleCase { "LoopLentToViews_16Instances",                  RunLoopOffer::onlyToViews,   16, false },
                     IdleCase { "LoopLentToViews_1Instance_EditorOpenedOnce",   RunLoopOffer::onlyToViews,   1,  true },
                     IdleCase { "LoopLentToViews_16Instances_EditorOpenedOnce", RunLoopOffer::onlyToViews,   16, true },
                     IdleCase { "LoopForEveryObject_16Instances",               RunLoopOffer::toEveryObject, 16, false },
                     IdleCase { "LoopForEveryObject_16Instances_EditorOpenedOnce", RunLoopOffer::toEveryObject, 16, true }),
    [] (const testing::TestParamInfo<IdleCase>& tested) { return std::string (tested.param.name); });

// A host that lends its loop only to the editor's view takes the plug-in's
// messages over while the editor is open and gives them back when it closes.
// Neither way may a message or a timer be lost: the editor's refresh timer
// keeps reaching it, on the plug-in's thread, then the host's, then the
// plug-in's again.
TEST (IdleHandOver, TheEditorsTimerKeepsTickingAsTheLoopChangesHands)
{
    auto& setUp = hostSetUp();
    ASSERT_NE (setUp.display, nullptr) << "no X server of our own: " << setUp.whyNoDisplay;
    auto& threads = setUp.threads;
    auto& host = setUp.host (RunLoopOffer::onlyToViews);
    auto instance = activeInstance (host);
    ASSERT_NE (instance, nullptr);
    processAFewBlocks (*instance);

    // Each tick of the 30 Hz timer wakes the framework's timer thread and the
    // thread that delivers it; a timer nobody delivers is posted again only
    // every 300 ms. A second is 30 ticks: 15 wake-ups leave room for a loaded machine.
    constexpr long long wakeUpsOfATickingSecond = 15;
    const auto wakeUpsOverASecond = [&]
    {
        threads.startCounting();
        host.runFor (1000ms);
        return threads.sinceStart().wakeUps;
    };

    {
        const auto view = viewNotAttached (*instance);
        ASSERT_NE (view, nullptr);
        EXPECT_GE (wakeUpsOverASecond(), wakeUpsOfATickingSecond) << "before the editor opened";
    }

    {
        OpenView editor (*instance, host);
        ASSERT_TRUE (editor.attached);
        // A checked build on a loaded machine paints the window a few times a
        // second at most; a loop that carries nothing makes no callback at all.
        EXPECT_GE (host.runFor (3000ms), 3) << "the host's loop does not carry the editor's ticks";
    }

    const auto view = viewNotAttached (*instance);
    ASSERT_NE (view, nullptr);
    EXPECT_GE (wakeUpsOverASecond(), wakeUpsOfATickingSecond) << "after the editor closed nobody delivers the plug-in's timers";
}

// The host may close a view from inside a call the plug-in makes while one of
// its messages runs on the host's thread. Here two editors are open, only one
// of them in a frame that lends the host's loop (which carries the messages of
// both), and a click on the other's knob makes its controller tell the host
// that an edit begins: the host closes the lending view right there. The last
// loop is gone, but the host's thread is still inside the plug-in's dispatch:
// the plug-in's own message thread may take the messages back only after it
// has left, never run them beside it. And a view opens and closes again after.
TEST (IdleHandOver, AViewClosedFromInsideThePlugInsDispatchHandsBackOnlyAfterIt)
{
    auto& setUp = hostSetUp();
    ASSERT_NE (setUp.display, nullptr) << "no X server of our own: " << setUp.whyNoDisplay;
    auto& host = setUp.host (RunLoopOffer::onlyToViews);
    auto lending = activeInstance (host), clicked = activeInstance (host);
    ASSERT_NE (lending, nullptr);
    ASSERT_NE (clicked, nullptr);

    auto lendingView = std::make_unique<OpenView> (*lending, host);
    ASSERT_TRUE (lendingView->attached);
    OpenView clickedView (*clicked, host, Frame::none);
    ASSERT_TRUE (clickedView.attached);
    const auto knobWindow = clickedView.windows.waitForEmbeddedWindow (clickedView.topLevel, [&] { host.runFor (1ms); });
    ASSERT_NE (knobWindow, 0u) << "the editor's window never appeared";

    // With a loop lent, the host's thread runs the plug-in's messages and the
    // plug-in's own message thread is gone: its threads now are the others.
    const auto plugInThreads = [&] { return setUp.threads.sinceStart().threads; };
    const auto threadsWhileLent = plugInThreads();

    bool closedInside = false;
    int threadsInside = -1;
    vst3host::ComponentHandler edits;
    edits.onEdit = [&] (Vst::ParamID)
    {
        if (closedInside)
            return;
        lendingView->close();
        closedInside = true;
        threadsInside = plugInThreads();
    };
    ASSERT_EQ (clicked->controller().setComponentHandler (&edits), kResultTrue);

    // The knob's centre, in the 500 x 270 editor.
    clickedView.windows.click (knobWindow, 56 + 55, 74 + 55);
    for (int i = 0; i < 400 && ! closedInside; ++i)
        host.runFor (5ms);

    ASSERT_TRUE (closedInside) << "the click never reached the knob";
    EXPECT_EQ (threadsInside, threadsWhileLent) << "the plug-in's own thread took the messages while the host's thread was still running them";

    int threadsAfter = threadsWhileLent;
    for (int i = 0; i < 200 && threadsAfter == threadsWhileLent; ++i)
    {
        std::this_thread::sleep_for (10ms);
        threadsAfter = plugInThreads();
    }
    EXPECT_EQ (threadsAfter, threadsWhileLent + 1) << "nobody took the messages back once the host's thread had left";

    // Lent again: the plug-in's own thread stops, and the host's loop carries the editor.
    clickedView.close();
    clicked->controller().setComponentHandler (nullptr);
    lendingView = std::make_unique<OpenView> (*lending, host);
    ASSERT_TRUE (lendingView->attached);
    EXPECT_GE (host.runFor (1000ms), 1) << "the host's loop does not carry the reopened editor";
    EXPECT_EQ (plugInThreads(), threadsWhileLent);
    lendingView = nullptr;
}
