#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

// Checked builds log the framework's assertions instead of compiling them out.
// This logger shows each assertion site once, and turns the leak detector's
// report into a failure: the detector speaks during static destruction, after
// the tests have run, so it ends the process with an error there and then.
extern "C" void __sanitizer_print_stack_trace() __attribute__ ((weak));

class AssertionWatch final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        const auto text = message.toStdString();
        const auto isAssertion = message.startsWith ("JUCE Assertion failure");
        const auto isLeak = message.contains ("LeakedObjectDetector");

        {
            const std::scoped_lock lock (mutex);
            if (isAssertion && ! isLeak && ! seen.insert (text).second)
                return;
        }

        std::cerr << text << std::endl;
        if (isLeak)
        {
            // The stack names the leaked class: LeakedObjectDetector<Class>::LeakCounter.
            if (__sanitizer_print_stack_trace != nullptr)
                __sanitizer_print_stack_trace();
            std::cerr << "The framework's leak detector found leaked (or doubly deleted) objects." << std::endl;
            std::_Exit (70);
        }
    }

private:
    std::mutex mutex;
    std::set<std::string> seen;
};

// Installed once and never deleted: it must outlive every static destructor.
inline void installAssertionWatch()
{
    static auto* const watch = new AssertionWatch();
    juce::Logger::setCurrentLogger (watch);
}
