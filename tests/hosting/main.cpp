#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's hosting side wants its message manager; this thread is it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
