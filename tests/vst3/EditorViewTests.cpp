#include "HostWindow.h"
#include "LoadedBundle.h"
#include "QueryInterface.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

using namespace Steinberg;

// The host's side of opening the plug-in's window on Linux: a real X11 window
// of ours, the plug-in's view embedded in it, and taken out again.
TEST (EditorView, EmbedsInARealX11WindowAndComesOutAgain)
{
    HostWindow parent (500, 270);
    ASSERT_TRUE (parent.isOpen()) << "needs an X display (the test command starts Xvfb when there is none)";

    std::string whyNot;
    auto instance = loadedBundle::newInstance (&whyNot);
    ASSERT_NE (instance, nullptr) << whyNot;

    auto view = owned (instance->controller().createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultTrue);
    EXPECT_EQ (size.getWidth(), 500);
    EXPECT_EQ (size.getHeight(), 270);

    ASSERT_EQ (view->attached (parent.parentForView(), kPlatformTypeX11EmbedWindowID), kResultTrue);

    // Let the plug-in's messages run: its window appears and its timer ticks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    while (std::chrono::steady_clock::now() < until)
    {
        loadedBundle::host().runPending();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    XSync (parent.display(), False);
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    ASSERT_NE (XQueryTree (parent.display(), parent.id(), &root, &parentOfParent, &children, &numChildren), 0);
    EXPECT_GE (numChildren, 1u) << "the editor's window is not inside the host's";
    if (children != nullptr)
        XFree (children);

    EXPECT_EQ (view->removed(), kResultTrue);
    loadedBundle::host().runPending();
}
