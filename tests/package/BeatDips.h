#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// What the installed plug-in must do to a steady input of 1 played two beats
// from the bar's start at 120 bpm and 48 kHz (24000 samples a beat), Mix at its
// default of 100: the gain is 0 from 2 % to 6 % of each beat, the 5 ms ramp
// aside, and back within 1 % of the input late in the beat.
namespace installed
{
    constexpr double sampleRate = 48000.0, tempo = 120.0;
    constexpr int beatLength = 24000, beats = 2;

    // Prints what it finds per beat; true when every beat dips and comes back.
    inline bool dipsOnEveryBeat (const std::vector<float>& gain)
    {
        if (gain.size() < (size_t) (beats * beatLength))
            return false;
        bool dips = true;
        for (int beat = 0; beat < beats; ++beat)
        {
            const auto at = gain.begin() + beat * beatLength;
            const auto deepest = *std::max_element (at + 720, at + 1400);
            const auto late = *std::min_element (at + 22000, at + 23900);
            std::printf ("beat %d: gain %.4f in the hold, %.4f late in the beat\n", beat + 1, (double) deepest, (double) late);
            dips = dips && deepest <= 0.01f && late >= 0.99f && late <= 1.0f;
        }
        return dips;
    }
}
