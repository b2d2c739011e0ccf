#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework wants its message manager and GUI environment for processors
// and editors; one initialiser for the whole test run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
