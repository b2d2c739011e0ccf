#include <gtest/gtest.h>

#include "SharedDisplay.h"
#include "LoadedBundle.h"

#include <pluginterfaces/gui/iplugview.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include "X11Host.h"

#include <chrono>
#include <random>
#include <thread>

// The plug-in's window as a host on Linux treats it: embedded in a top-level
// window of the host's that a real window manager frames, focused, closed by
// the window manager or destroyed by the host in whatever order they choose.
// A GTK host ends the process on any X error it did not expect, whatever
// connection it came from, so no error of the plug-in's own requests may ever
// reach the host's handler.

namespace
{
    using namespace Steinberg;

    // Delivers the plug-in's X events, messages and timers for about this long.
    void runPlugIn (int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            loadedBundle::host().runPending();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        } while (std::chrono::steady_clock::now() < until);
    }

    struct HostWindow : ::testing::Test
    {
        void SetUp() override
        {
            std::string whyNot;
            ASSERT_NE (sharedDisplay::get (&whyNot), nullptr) << whyNot;
            host = std::make_unique<X11Host> (sharedDisplay::get()->name());
            ASSERT_TRUE (host->isOpen());

            instance = loadedBundle::newInstance (&whyNot);
            ASSERT_NE (instance, nullptr) << whyNot;
        }

        void TearDown() override
        {
            instance = nullptr;
            runPlugIn (10);
            host = nullptr;
        }

        // The plug-in's view, attached to a new framed top-level window, once
        // the plug-in's window is viewable inside it.
        struct OpenView
        {
            IPtr<IPlugView> view;
            Window topLevel = 0, embedded = 0;
        };

        OpenView openView()
        {
            OpenView open;
            open.view = owned (instance->controller().createView (Vst::ViewType::kEditor));
            EXPECT_NE (open.view, nullptr);
            if (open.view == nullptr)
                return open;

            open.topLevel = host->openTopLevel (500, 270);
            EXPECT_EQ (open.view->attached (reinterpret_cast<void*> (open.topLevel), kPlatformTypeX11EmbedWindowID), kResultTrue);
            open.embedded = host->waitForEmbeddedWindow (open.topLevel, [] { runPlugIn (1); });
            EXPECT_NE (open.embedded, 0u) << "the editor's window never appeared inside the host's";
            return open;
        }

        std::unique_ptr<X11Host> host;
        std::unique_ptr<vst3host::PluginInstance> instance;
    };

    std::string listed (const std::vector<std::string>& errors)
    {
        std::string text;
        for (const auto& e : errors)
            text += "\n  " + e;
        return text;
    }

    // Where the hosts' windows go in an order that makes the plug-in's requests
    // fail: the guarded framework keeps the errors; without the guard, they
    // reach the host every time.
    void expectErrorsKeptFromTheHost (const std::vector<std::string>& errors)
    {
        if (builtWithX11ErrorGuard)
            EXPECT_TRUE (errors.empty()) << "X errors of the plug-in reached the host:" << listed (errors);
        else
            EXPECT_FALSE (errors.empty()) << "this JUCE lacks the guard for X errors, yet none reached the host";
    }
}

TEST_F (HostWindow, EmbedsInTheHostsWindowAndComesOutAgain)
{
    auto open = openView();
    ASSERT_NE (open.embedded, 0u);

    ViewRect size;
    ASSERT_EQ (open.view->getSize (&size), kResultTrue);
    EXPECT_EQ (size.getWidth(), 500);
    EXPECT_EQ (size.getHeight(), 270);

    XWindowAttributes attributes {};
    ASSERT_NE (XGetWindowAttributes (host->connection(), open.embedded, &attributes), 0);
    EXPECT_EQ (attributes.width, 500);
    EXPECT_EQ (attributes.height, 270);

    runPlugIn (300); // its timer ticks and repaints

    EXPECT_EQ (open.view->removed(), kResultTrue);
    open.view = nullptr;
    runPlugIn (10);
    XDestroyWindow (host->connection(), open.topLevel);

    const auto errors = host->takeErrorsFromOtherConnections();
    EXPECT_TRUE (errors.empty()) << "X errors of the plug-in reached the host:" << listed (errors);
}

// What hosts do to the windows around the view, each in an order that leaves
// the plug-in's connection asking about windows that are gone. Each is the
// same every run.
TEST_F (HostWindow, WindowsDestroyedAroundTheViewNeverReachTheHostsErrorHandler)
{
    struct Case
    {
        const char* whatTheHostDoes;
        bool moveFirst;         // a configure event of the gone window waits for the plug-in
        bool focusFirst;        // focus messages wait for the plug-in too
        int runPlugInBeforeRemoval;
    };

    const Case cases[] = {
        { "destroys its window, then detaches the view at once", false, false, 0 },
        { "destroys its window, lets the plug-in repaint and run its events, then detaches", false, false, 100 },
        { "moves its window, destroys it, then lets the plug-in run its events", true, false, 50 },
        { "focuses the view, sends XEmbed focus messages, destroys its window", false, true, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.whatTheHostDoes);
        auto open = openView();
        ASSERT_NE (open.embedded, 0u);
        runPlugIn (50);
        host->takeErrorsFromOtherConnections();

        if (c.moveFirst)
            XMoveWindow (host->connection(), open.topLevel, 40, 30);

        if (c.focusFirst)
        {
            host->focus (open.embedded);
            host->send (open.embedded, X11Host::XEmbed::windowActivate);
            host->send (open.embedded, X11Host::XEmbed::focusIn);
            host->send (open.embedded, X11Host::XEmbed::focusOut);
        }

        XDestroyWindow (host->connection(), open.topLevel);
        XSync (host->connection(), False);

        runPlugIn (c.runPlugInBeforeRemoval);
        EXPECT_EQ (open.view->removed(), kResultTrue);
        open.view = nullptr;
        runPlugIn (20);

        expectErrorsKeptFromTheHost (host->takeErrorsFromOtherConnections());
    }
}

// The fault a user met in a real DAW, made to happen every time: the view has
// lost the focus to the host's window, and the plug-in, told so, walks up from
// the focused window to see whether it is one of its own. The window manager
// takes the frame away (it gives the host's window back to the root, then
// destroys the frame) between the plug-in's question about the host's window,
// which names the frame as its parent, and its question about the frame.
TEST_F (HostWindow, AFrameGoneBetweenTwoRequestsOfThePlugInStaysThePlugInsError)
{
    auto open = openView();
    ASSERT_NE (open.embedded, 0u);

    const auto frame = host->parentOf (open.topLevel);
    ASSERT_NE (frame, DefaultRootWindow (host->connection())) << "the window manager did not frame the host's window";

    host->focus (open.embedded);
    host->send (open.embedded, X11Host::XEmbed::windowActivate);
    host->send (open.embedded, X11Host::XEmbed::focusIn);
    runPlugIn (20);
    host->focus (open.topLevel);
    host->takeErrorsFromOtherConnections();

    constexpr std::uint8_t queryTree = 15;
    sharedDisplay::gate().holdNext (queryTree, static_cast<std::uint32_t> (frame), [&]
    {
        X11Host::asTheWindowManager (sharedDisplay::get()->name(), [&] (Display* windowManager)
        {
            XReparentWindow (windowManager, open.topLevel, DefaultRootWindow (windowManager), 0, 0);
            XDestroyWindow (windowManager, frame);
        });
    });

    host->send (open.embedded, X11Host::XEmbed::focusOut);

    bool walkedToTheFrame = false;
    for (int attempt = 0; attempt < 200 && ! walkedToTheFrame; ++attempt)
    {
        runPlugIn (1);
        walkedToTheFrame = sharedDisplay::gate().waitUntilPassed (0);
    }

    EXPECT_TRUE (walkedToTheFrame) << "the plug-in never asked about the frame";
    runPlugIn (20);

    expectErrorsKeptFromTheHost (host->takeErrorsFromOtherConnections());

    open.view->removed();
    open.view = nullptr;
    XDestroyWindow (host->connection(), open.topLevel);
    runPlugIn (10);
    host->takeErrorsFromOtherConnections();
}

// The close a user makes: the window manager's close button, while the view
// has the focus. The host answers the window manager's request as hosts do
// (hides its window, unmaps it, or destroys it with the view still inside, as
// a GTK window does by default) and tells the embedded window it lost the
// focus; meanwhile the window manager takes its frame away. The plug-in,
// handling the focus messages, asks about the focused window's ancestors, the
// frame among them, which may go between two of its requests. A race:
// repeated with the host's answer and the timing varied.
TEST_F (HostWindow, ClosedByTheWindowManagerWhileFocusedNeverReachesTheHostsErrorHandler)
{
    if (! builtWithX11ErrorGuard)
        GTEST_SKIP() << "this JUCE lacks the guard for X errors (patches/juce/): closing can end a GTK host";

    enum class Reaction { hide, destroy, unmap };
    std::mt19937 dice (20261214);
    constexpr int closes = 48;
    int closesWithErrors = 0;
    std::vector<std::string> firstErrors;

    for (int close = 0; close < closes; ++close)
    {
        auto open = openView();
        ASSERT_NE (open.embedded, 0u);
        runPlugIn (20);

        host->focus (open.embedded);
        host->send (open.embedded, X11Host::XEmbed::windowActivate);
        host->send (open.embedded, X11Host::XEmbed::focusIn);
        runPlugIn (10);
        host->takeErrorsFromOtherConnections();

        host->askWindowManagerToClose (open.topLevel);
        ASSERT_TRUE (host->waitForDeleteRequest (open.topLevel)) << "the window manager never asked the host to close";

        const auto reaction = static_cast<Reaction> (close % 3);
        if (reaction == Reaction::hide)
            XWithdrawWindow (host->connection(), open.topLevel, DefaultScreen (host->connection()));
        else if (reaction == Reaction::destroy)
            XDestroyWindow (host->connection(), open.topLevel);
        else
            XUnmapWindow (host->connection(), open.topLevel);

        // A burst of focus changes in flight, so the plug-in walks the focused
        // window's ancestors many times while the window manager unframes.
        host->send (open.embedded, X11Host::XEmbed::windowDeactivate);
        for (int i = 0; i < 40; ++i)
        {
            host->send (open.embedded, X11Host::XEmbed::focusOut);
            host->send (open.embedded, X11Host::XEmbed::focusIn);
        }
        host->send (open.embedded, X11Host::XEmbed::focusOut);

        std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 1000) (dice)));
        runPlugIn (30);

        open.view->removed();
        open.view = nullptr;
        if (reaction != Reaction::destroy)
            XDestroyWindow (host->connection(), open.topLevel);
        runPlugIn (5);

        const auto errors = host->takeErrorsFromOtherConnections();
        if (! errors.empty())
        {
            ++closesWithErrors;
            if (firstErrors.empty())
                firstErrors = errors;
        }
    }

    EXPECT_EQ (closesWithErrors, 0) << closesWithErrors << " of " << closes
                                    << " closes let X errors of the plug-in reach the host, the first:" << listed (firstErrors);
}
