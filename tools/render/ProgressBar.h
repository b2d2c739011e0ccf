#pragma once

#include <functional>
#include <ostream>

namespace render
{
    // A one-line progress bar for renders that take a while. It stays silent for
    // the first second (most renders are done by then) and redraws at most ten
    // times a second, in place, with a carriage return.
    class ProgressBar final
    {
    public:
        using Clock = std::function<double()>;  // seconds, from any fixed origin

        ProgressBar (bool enabled, std::ostream& out, Clock clock = steadyClock());

        void update (double fraction);  // 0 to 1
        void finish();                  // shows 100 % and ends the line, if one was drawn
        void abandon();                 // ends the line where it stands, if one was drawn

        static Clock steadyClock();

        static constexpr double quietSeconds = 1.0;
        static constexpr double redrawSeconds = 0.1;

    private:
        void draw (double fraction);

        bool enabled;
        std::ostream& out;
        Clock clock;
        double startTime;
        double lastDrawTime = -1.0;
        bool drawn = false;
    };
}
