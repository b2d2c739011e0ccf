// LumoDrave in a real DAW that is not built on JUCE: Ardour 7, headless, through
// its Lua session tool on the "None (Dummy)" backend. One Ardour session is made
// once for all the tests here (ctest runs this program as one test): scanned by
// Ardour's own scanner, inserted on a stereo track, Mix set through Ardour's
// control, a constant take recorded and bounced with processing, saved, then
// opened again in fresh processes.

#include "ArdourProcess.h"
#include "Bounces.h"
#include "SavedSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
    using bounces::sampleRate;
    using bounces::join;
    constexpr double tempo = 120.0;
    constexpr int renderedSamples = 4 * sampleRate;  // eight beats
    constexpr int samplesPerBeat = sampleRate * 60 / (int) tempo;
    constexpr float dcLevel = 0.5f;                  // what the Dummy backend's DC input plays

    // Mix as Ardour's control holds it (the plug-in's normalised value) and in percent.
    constexpr double mixSet = 0.37;
    constexpr float mixPercent = 37.0f;
    constexpr double mixDefault = 1.0;
    // Written over Ardour's own records of Mix in the saved session: only the
    // plug-in's state can bring back mixSet.
    constexpr double mixDecoy = 0.81;

    // The reference model's tolerance for a gain (as in the render tests), at the take's level.
    constexpr float levelTolerance = 1.0e-6f * dcLevel;

    struct Session
    {
        juce::String failure;  // why the session could not be made, if it could not
        juce::File scratch;
        ArdourRun scan, create, reopen, control;
        int decoyRecords = -1;
        bool decoyCoversEveryRecord = false;
        bool controlLostItsState = false;
    };

    Session* session = nullptr;

    juce::File sessionFile (const juce::File& folder) { return folder.getChildFile ("lumodrave.ardour"); }

    void makeSession (Session& s)
    {
        if (juce::String (LUMODRAVE_ARDOUR_LUA).isEmpty() || juce::String (LUMODRAVE_ARDOUR_VST3_SCANNER).isEmpty())
        {
            s.failure = "Ardour 7 is missing (ardour7-lua, ardour-vst3-scanner): scripts/setup.sh installs it (package ardour)";
            return;
        }

        s.scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("lumodrave-daw-test-" + juce::Uuid().toDashedString());
        s.scratch.createDirectory();
        const ArdourHome home (s.scratch, juce::File (LUMODRAVE_BUNDLE));
        const auto folder = s.scratch.getChildFile ("session");
        const auto samples = juce::String (renderedSamples);

        s.scan = home.scan (60);
        if (! s.scan.succeeded())
        {
            s.failure = "Ardour's VST3 scanner failed: " + s.scan.describe();
            return;
        }

        s.create = home.runSessionScript ({ "create", "vst3", folder.getFullPathName(), "lumodrave", juce::String (sampleRate), juce::String (tempo),
                                            juce::String (mixPercent), samples }, 180);
        if (! s.create.succeeded() || s.create.said ("done").isEmpty())
        {
            s.failure = "making the session failed: " + s.create.describe();
            return;
        }

        // Ardour's own records of Mix now say the decoy; the plug-in's state still says mixSet.
        auto text = sessionFile (folder).loadFileAsString().toStdString();
        s.decoyRecords = saved_session::putDecoyInArdoursRecordsOfMix (text, mixSet, juce::String (mixDecoy).toStdString());
        s.decoyCoversEveryRecord = ! saved_session::insertStillHolds (text, mixSet);
        sessionFile (folder).replaceWithText (text);

        // The control: a copy without the plug-in's state, where Ardour's records
        // are all there is to restore Mix from.
        const auto controlFolder = s.scratch.getChildFile ("control");
        folder.copyDirectoryTo (controlFolder);
        s.controlLostItsState = saved_session::removePluginState (text);
        sessionFile (controlFolder).replaceWithText (text);

        s.reopen = home.runSessionScript ({ "reopen", "vst3", folder.getFullPathName(), "lumodrave", samples }, 120);
        s.control = home.runSessionScript ({ "reopen", "vst3", controlFolder.getFullPathName(), "lumodrave", "0" }, 120);
    }
}

class Ardour : public ::testing::Test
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

TEST_F (Ardour, ScannerFindsTheBundleAndTheSessionShowsMixAndBypass)
{
    const auto& made = session->create;

    // Found through the scanner's cache entry for the very module the session loads.
    const auto plugins = made.said ("plugin");
    ASSERT_EQ (plugins.size(), 1) << made.log;
    EXPECT_TRUE (plugins[0].endsWith ("/vst3/LumoDrave.vst3/Contents/x86_64-linux/LumoDrave.so")) << plugins[0];

    // "<index> <value> <name>": the normalised values Ardour holds for a VST3 plug-in.
    EXPECT_EQ (made.said ("parameter"), juce::StringArray ({ "0 1 Mix", "1 0 Bypass" })) << made.log;

    const auto mix = made.said ("mix");
    ASSERT_EQ (mix.size(), 1) << made.log;
    EXPECT_NEAR (mix[0].getDoubleValue(), mixSet, 1.0e-6) << "Mix as read back through Ardour's control";
    ASSERT_EQ (made.said ("tempo").size(), 1) << made.log;
    EXPECT_EQ (made.said ("tempo")[0].getDoubleValue(), tempo) << "the tempo Ardour's map holds at the session start";
}

TEST_F (Ardour, BounceIsTheReferenceModelOnArdoursTransport)
{
    const auto& made = session->create;

    // One take from the session start, longer than the bounce, fades off.
    const auto takes = made.said ("take");
    ASSERT_EQ (takes.size(), 1) << made.log;
    const auto take = juce::StringArray::fromTokens (takes[0], " ", "");
    EXPECT_EQ (take[0], "0");
    EXPECT_GE (take[1].getIntValue(), renderedSamples);
    EXPECT_EQ (take[2] + " " + take[3], "false false") << "region fades still on";

    const auto rendered = bounces::read (made.said ("bounce"));
    ASSERT_EQ (rendered.getNumChannels(), 2) << made.log;
    ASSERT_EQ (rendered.getNumSamples(), renderedSamples);

    const auto blocks = bounces::blocks (made.said ("block"), renderedSamples);
    ASSERT_FALSE (blocks.empty()) << made.log;
    ASSERT_EQ (blocks.front().firstSample, 0);
    const auto model = bounces::referenceRender (blocks, tempo, mixPercent, [] (const bounces::Block& b) { return b.vst3Position(); });

    const auto difference = bounces::firstDifference (rendered, model, dcLevel, levelTolerance);
    EXPECT_TRUE (difference.empty()) << "first differing " << difference << " (dips in the model at " << join (model.beats) << ")";

    // Ardour hands the plug-in positions rounded to its ticks (1/1920 beat,
    // 12.5 samples here), so a dip begins within half a tick of the beat, on the
    // first sample at or after where the rounded position puts it.
    ASSERT_EQ (model.beats.size(), (size_t) (renderedSamples / samplesPerBeat)) << join (model.beats);
    for (size_t n = 0; n < model.beats.size(); ++n)
        EXPECT_LE (std::abs (model.beats[n] - (int) n * samplesPerBeat), 7) << "dip " << n << " of " << join (model.beats);

    const auto depth = reference::depthForMix (mixPercent);
    const auto lowest = rendered.findMinMax (0, 0, renderedSamples).getStart() / dcLevel;
    EXPECT_NEAR (lowest, 1.0f - depth, 1.0e-6f) << "the full dip";

    std::cout << "Ardour bounce: dips begin at samples " << join (model.beats) << " (beats every " << samplesPerBeat
              << "); lowest gain " << lowest << " (Mix " << mixPercent << " %: depth " << depth << "); rest level before the second beat "
              << rendered.getSample (0, model.beats[1] - 1) / dcLevel << std::endl;
}

TEST_F (Ardour, MixComesBackFromThePluginsOwnState)
{
    ASSERT_GT (session->decoyRecords, 0) << "found none of Ardour's own records of Mix in the saved session";
    ASSERT_TRUE (session->decoyCoversEveryRecord) << "an attribute of the insert still holds the Mix that was set";
    ASSERT_TRUE (session->controlLostItsState) << "the saved session holds no state of the plug-in";
    static_assert (mixDecoy != mixSet && mixDecoy != mixDefault);

    const auto& reopened = session->reopen;
    ASSERT_TRUE (reopened.succeeded() && ! reopened.said ("done").isEmpty()) << reopened.describe();
    const auto mix = reopened.said ("mix");
    ASSERT_EQ (mix.size(), 1) << reopened.log;
    EXPECT_NEAR (mix[0].getDoubleValue(), mixSet, 1.0e-6) << "Mix after reopening, with Ardour's own records saying " << mixDecoy;

    // Without the plug-in's state the same session brings back the decoy: the
    // value above came from the plug-in's state, not from Ardour's records.
    const auto& control = session->control;
    ASSERT_TRUE (control.succeeded() && ! control.said ("done").isEmpty()) << control.describe();
    ASSERT_EQ (control.said ("mix").size(), 1) << control.log;
    EXPECT_NEAR (control.said ("mix")[0].getDoubleValue(), mixDecoy, 1.0e-6) << "the control session without the plug-in's state";

    std::cout << "Ardour recall: Mix " << mix[0] << " after reopening (Ardour's own " << session->decoyRecords << " records set to "
              << mixDecoy << "); " << control.said ("mix")[0] << " without the plug-in's state" << std::endl;
}

TEST_F (Ardour, SecondBounceInAFreshProcessIsTheSameSamples)
{
    const auto& reopened = session->reopen;
    ASSERT_TRUE (reopened.succeeded()) << reopened.describe();

    const auto first = bounces::read (session->create.said ("bounce"));
    const auto second = bounces::read (reopened.said ("bounce"));
    ASSERT_EQ (first.getNumChannels(), 2);
    ASSERT_EQ (second.getNumChannels(), 2) << reopened.log;
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (second.getSample (channel, i), first.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}
