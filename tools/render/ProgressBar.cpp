/*
 * Draws progress in place on a stream, timed by a clock that can be replaced. The flag drawn says
 * whether an unfinished line stands on the stream: draw() sets it, and finish() and abandon()
 * clear it after ending the line, so calling either twice writes nothing more.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace render
{
    namespace
    {
        constexpr int barWidth = 40;  // characters
    }

    ProgressBar::Clock ProgressBar::steadyClock()
    {
        return []
        {
            using namespace std::chrono;
            return duration<double> (steady_clock::now().time_since_epoch()).count();
        };
    }

    // startTime calls the member clock, which must therefore stay declared before it.
    ProgressBar::ProgressBar (bool shouldDraw, std::ostream& stream, Clock clockToUse)
        : enabled (shouldDraw), out (stream), clock (std::move (clockToUse)), startTime (clock())
    {
    }

    void ProgressBar::update (double fraction)
    {
        if (! enabled)
            return;

        const auto now = clock();

        if (now - startTime < quietSeconds || (drawn && now - lastDrawTime < redrawSeconds))
            return;

        lastDrawTime = now;
        draw (fraction);
    }

    void ProgressBar::finish()
    {
        if (! drawn)
            return;

        draw (1.0);
        out << "\n";
        out.flush();
        drawn = false;
    }

    void ProgressBar::abandon()
    {
        if (! drawn)
            return;

        out << "\n";
        out.flush();
        drawn = false;
    }

    void ProgressBar::draw (double fraction)
    {
        fraction = std::clamp (fraction, 0.0, 1.0);
        // Rounding down keeps the full bar for the end: 0.999 gives 39 of 40 characters and 99 %.
        const auto filled = (int) std::floor (fraction * barWidth);
        const auto percent = (int) std::floor (fraction * 100.0);

        // The percentage is padded to three characters, so each redraw covers the previous line
        // exactly.
        out << "\rRendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (barWidth - filled), '-') << "] "
            << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << "%";
        out.flush();
        drawn = true;
    }
}
