#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Reproducible random choices. Built on the raw output of the 64-bit Mersenne
// Twister, which the standard fixes bit for bit, rather than on the standard
// distributions, which differ between libraries: a seed replays the same
// session everywhere.
class SeededDice final
{
public:
    explicit SeededDice (std::uint64_t seed) : engine (seed) {}

    // Uniform in [0, 1).
    double unit() { return (double) (engine() >> 11) * 0x1.0p-53; }

    // Uniform in [lo, hi], both included.
    int between (int lo, int hi) { return lo + (int) (engine() % (std::uint64_t) ((std::int64_t) hi - lo + 1)); }

    bool chance (double probability) { return unit() < probability; }

    template <typename T>
    const T& pick (const std::vector<T>& choices) { return choices[(size_t) between (0, (int) choices.size() - 1)]; }

    template <typename T>
    void shuffle (std::vector<T>& items)
    {
        for (auto i = items.size(); i > 1; --i)
            std::swap (items[i - 1], items[(size_t) between (0, (int) i - 1)]);
    }

private:
    std::mt19937_64 engine;
};
