/*
 * Drives the progress bar with a clock that the tests advance themselves, so seconds of rendering
 * pass at once, and examines the text it writes to a string stream.
 */
#include "ProgressBar.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (ProgressBar, StaysSilentForQuickRendersAndDrawsOneLineForSlowOnes)
{
    double now = 0.0;
    // The clock reads the variable the loops below count with, so each loop step is also a step in
    // time.
    const auto clock = [&] { return now; };

    {
        std::ostringstream out;
        render::ProgressBar bar (true, out, clock);
        for (now = 0.0; now < 0.9; now += 0.01)
            bar.update (now / 0.9);
        bar.finish();
        EXPECT_EQ (out.str(), "") << "a render done within a second shows nothing";
    }
    {
        std::ostringstream out;
        now = 0.0;
        render::ProgressBar bar (true, out, clock);
        for (now = 0.0; now < 3.0; now += 0.001)
            bar.update (now / 3.0);
        bar.finish();

        const auto text = out.str();
        // Carriage returns stand for redraws: ten a second from 1 s to 3 s make 20, and the final
        // one makes 21.
        const auto redraws = std::count (text.begin(), text.end(), '\r');
        EXPECT_GE (redraws, 15);  // about ten a second over the last two seconds, plus the final one
        EXPECT_LE (redraws, 22);
        EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1);
        EXPECT_NE (text.find ("100%\n"), std::string::npos) << text;
    }
    {
        std::ostringstream out;
        now = 0.0;
        render::ProgressBar bar (false, out, clock);
        for (now = 0.0; now < 3.0; now += 0.01)
            bar.update (now / 3.0);
        bar.finish();
        EXPECT_EQ (out.str(), "") << "off when not on a terminal or asked to be quiet";
    }
}
