#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LOG_ASSERTIONS
 #include "helpers/AssertionWatch.h"
#endif

// The framework wants its message manager and GUI environment for processors
// and editors; one initialiser for the whole test run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
   #if JUCE_LOG_ASSERTIONS
    installAssertionWatch();
   #endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
