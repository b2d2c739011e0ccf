// The LV2 LumoDrave in Ardour 7, headless, as the VST3 is in ArdourTests.cpp:
// found on Ardour's LV2 path, inserted on a stereo track, Mix set through the
// control Ardour makes of its lv2:Parameter, a constant take recorded and
// bounced with processing, saved, then opened again in fresh processes. Ardour
// hands an LV2 plug-in its position as time:bar and time:barBeat in
// time:Position events; the plug-in must duck where the reference model does,
// fed that position, block by block.

#include "ArdourProcess.h"
#include "Bounces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
    using bounces::join;
    using bounces::sampleRate;

    constexpr double tempo = 120.0;
    constexpr int renderedSamples = 4 * sampleRate;  // eight beats
    constexpr float dcLevel = 0.5f;                  // what the Dummy backend's DC input plays
    constexpr float mixPercent = 37.0f;              // set through Ardour, in percent for an LV2
    constexpr float mixDefault = 100.0f;
    constexpr float levelTolerance = 1.0e-6f * dcLevel;

    struct Session
    {
        juce::String failure;
        juce::File scratch;
        ArdourRun create, reopen, control;
        bool controlLostItsState = false;
    };

    Session* session = nullptr;

    void makeSession (Session& s)
    {
        if (juce::String (LUMODRAVE_ARDOUR_LUA).isEmpty())
        {
            s.failure = "Ardour 7 is missing (ardour7-lua): scripts/setup.sh installs it (package ardour)";
            return;
        }

        s.scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("lumodrave-daw-lv2-test-" + juce::Uuid().toDashedString());
        s.scratch.createDirectory();
        const ArdourHome home (s.scratch, juce::File (LUMODRAVE_BUNDLE), juce::File (LUMODRAVE_LV2_BUNDLE));
        const auto folder = s.scratch.getChildFile ("session");
        const auto samples = juce::String (renderedSamples);

        s.create = home.runSessionScript ({ "create", "lv2", folder.getFullPathName(), "lumodrave", juce::String (sampleRate),
                                            juce::String (tempo), juce::String (mixPercent), samples }, 180);
        if (! s.create.succeeded() || s.create.said ("done").isEmpty())
        {
            s.failure = "making the session failed: " + s.create.describe();
            return;
        }

        // The control: a copy without the plug-in's saved state (Ardour keeps an
        // LV2 plug-in's state in files of the session's plugins/ folder, and no
        // value of its own for an lv2:Parameter).
        const auto controlFolder = s.scratch.getChildFile ("control");
        folder.copyDirectoryTo (controlFolder);
        s.controlLostItsState = controlFolder.getChildFile ("plugins").deleteRecursively()
                                && ! controlFolder.getChildFile ("plugins").exists();

        s.reopen = home.runSessionScript ({ "reopen", "lv2", folder.getFullPathName(), "lumodrave", samples }, 120);
        s.control = home.runSessionScript ({ "reopen", "lv2", controlFolder.getFullPathName(), "lumodrave", samples }, 120);
    }

    // Ardour starts a VST3's bounce afresh, but an LV2's from where the plug-in
    // stands: after the take, the transport stood a second, time enough for the
    // envelope to come to rest. The model starts from rest too.
    constexpr int restingBeforeTheBounce = sampleRate;

    bounces::ModelRender modelOf (const ArdourRun& run, float mix)
    {
        return bounces::referenceRender (bounces::blocks (run.said ("block"), renderedSamples), tempo, mix,
                                         [] (const bounces::Block& b) { return b.lv2Position(); }, restingBeforeTheBounce);
    }
}

class ArdourLv2 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        session = new Session();
        makeSession (*session);
    }

    static void TearDownTestSuite()
    {
        if (session->scratch != juce::File())
            session->scratch.deleteRecursively();
        delete session;
        session = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (session->failure.isEmpty()) << session->failure;
    }
};

TEST_F (ArdourLv2, FindsThePlugInByItsUriAndSetsMixInPercent)
{
    const auto& made = session->create;

    const auto plugins = made.said ("plugin");
    ASSERT_EQ (plugins.size(), 1) << made.log;
    EXPECT_TRUE (plugins[0].startsWith ("urn:zembrix:lumodrave ")) << plugins[0];

    const auto mix = made.said ("mix");
    ASSERT_EQ (mix.size(), 1) << made.log;
    EXPECT_NEAR (mix[0].getDoubleValue(), mixPercent, 1.0e-4) << "Mix as read back through Ardour's control";
}

TEST_F (ArdourLv2, BounceIsTheReferenceModelOnArdoursTransport)
{
    const auto& made = session->create;
    const auto rendered = bounces::read (made.said ("bounce"));
    ASSERT_EQ (rendered.getNumChannels(), 2) << made.log;
    ASSERT_EQ (rendered.getNumSamples(), renderedSamples);

    const auto blocks = bounces::blocks (made.said ("block"), renderedSamples);
    ASSERT_FALSE (blocks.empty()) << made.log;
    const auto model = modelOf (made, mixPercent);

    const auto difference = bounces::firstDifference (rendered, model, dcLevel, levelTolerance);
    EXPECT_TRUE (difference.empty()) << "first differing " << difference << " (dips in the model at " << join (model.beats) << ")";

    const auto samplesPerBeat = (int) (sampleRate * 60 / tempo);
    ASSERT_EQ (model.beats.size(), (size_t) (renderedSamples / samplesPerBeat)) << join (model.beats);
    for (size_t n = 0; n < model.beats.size(); ++n)
        EXPECT_LE (std::abs (model.beats[n] - (int) n * samplesPerBeat), 7) << "dip " << n << " of " << join (model.beats);

    std::cout << "Ardour LV2 bounce: dips begin at samples " << join (model.beats) << std::endl;
}

TEST_F (ArdourLv2, MixComesBackFromThePluginsOwnStateAndTheSecondBounceIsTheSame)
{
    const auto& reopened = session->reopen;
    ASSERT_TRUE (reopened.succeeded() && ! reopened.said ("done").isEmpty()) << reopened.describe();

    const auto first = bounces::read (session->create.said ("bounce"));
    const auto second = bounces::read (reopened.said ("bounce"));
    ASSERT_EQ (second.getNumChannels(), 2) << reopened.log;
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (second.getSample (channel, i), first.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    // Ardour 7.3 keeps no value of its own for an lv2:Parameter, and its control
    // does not take the value the plug-in reports after restoring its state: it
    // reads its own starting value, whatever Mix the plug-in plays at. The
    // bounces above and below are what show the recall.
    const auto mix = reopened.said ("mix");
    ASSERT_EQ (mix.size(), 1) << reopened.log;

    // Without the plug-in's state the session plays at the default Mix: the
    // recall came from that state.
    ASSERT_TRUE (session->controlLostItsState);
    const auto& control = session->control;
    ASSERT_TRUE (control.succeeded() && ! control.said ("done").isEmpty()) << control.describe();
    const auto withoutState = bounces::read (control.said ("bounce"));
    ASSERT_EQ (withoutState.getNumSamples(), renderedSamples) << control.log;
    const auto difference = bounces::firstDifference (withoutState, modelOf (control, mixDefault), dcLevel, levelTolerance);
    EXPECT_TRUE (difference.empty()) << "without its state, first differing from the model at the default Mix: " << difference;

    std::cout << "Ardour LV2 recall: the reopened session plays at Mix " << mixPercent << " % (Ardour's control reads " << mix[0]
              << "); without the plug-in's state it plays at " << mixDefault << " %" << std::endl;
}
