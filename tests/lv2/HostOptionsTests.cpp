// How hosts state the largest block they will run (the buf-size options the
// plug-in cannot start without), as Debian's hosts really do and as a broken
// host might: the plug-in starts for every length of at least one frame, and
// refuses to start, rather than run on a wrong length, when there is none.

#include "Lv2Bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    using Form = lv2host::MaxBlockLengthOption::Form;

    struct StatedLength
    {
        const char* name;
        const char* host;
        lv2host::MaxBlockLengthOption option;
        bool starts;
    };

    constexpr std::int64_t largestInt = std::numeric_limits<int>::max();

    const StatedLength statedLengths[] = {
        { "Int32AsSpecified", "an atom:Int of four bytes, as the extension says", { Form::int32, {} }, true },
        { "Int64AsAudacityGivesIt", "an atom:Int of eight bytes, as Audacity 3.2 gives its size_t", { Form::int64, 1048576 }, true },
        { "Int64LargestInt", "eight bytes holding the largest int", { Form::int64, largestInt }, true },
        { "Int64BeyondInt", "eight bytes beyond an int's range", { Form::int64, largestInt + 1 }, true },
        { "NoValue", "no value, a null pointer", { Form::noValue, {} }, false },
        { "Zero", "a length of 0", { Form::int32, 0 }, false },
        { "Negative", "a negative length", { Form::int32, -512 }, false },
        { "Int64Negative", "eight bytes of a negative length", { Form::int64, -1 }, false },
        { "Float64", "an atom:Double", { Form::float64, 512 }, true },
        { "Float64FarBeyondAnyInteger", "an atom:Double far beyond any integer's range", { Form::float64, 1e300 }, true },
        { "Float64NotANumber", "an atom:Double that is not a number", { Form::float64, std::numeric_limits<double>::quiet_NaN() }, false },
        { "AfterAnOptionWithoutValue", "after an option of another kind that has no value", { Form::int32, {}, true }, true },
    };

    class Lv2MaxBlockLength : public testing::TestWithParam<StatedLength> {};

    [[maybe_unused]] void PrintTo (const StatedLength& stated, std::ostream* os) { *os << stated.host; }
}

TEST_P (Lv2MaxBlockLength, StartsWhenTheLengthIsUsable)
{
    const auto& stated = GetParam();
    std::string whyNot;
    auto instance = lv2host::Instance::create (lv2Bundle::world(), lv2Bundle::uri, 48000.0, 512,
                                               lv2host::SideChain::connected, &whyNot, stated.option);
    ASSERT_EQ (instance != nullptr, stated.starts) << stated.host << ": " << whyNot;
    if (instance == nullptr)
        return;

    // Started, it runs the blocks it was promised and passes audio on.
    auto block = instance->makeBlock (512);
    for (auto& channel : block.inputs)
        std::fill (channel.begin(), channel.end(), 0.5f);
    ASSERT_TRUE (instance->run (block));
    EXPECT_NEAR (block.outputs[0][511], 0.5f * (1.0f - 0.0040868f), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (HostsStatingIt, Lv2MaxBlockLength, testing::ValuesIn (statedLengths),
                          [] (const testing::TestParamInfo<StatedLength>& stated) { return std::string (stated.param.name); });

// A host may state more than the plug-in prepares for (2^20 frames) and run
// that much: the run is processed whole.
TEST (Lv2MaxBlockLength, ARunLongerThanThePreparedLengthIsProcessedWhole)
{
    constexpr int frames = (1 << 20) + 4096;
    std::string whyNot;
    auto instance = lv2host::Instance::create (lv2Bundle::world(), lv2Bundle::uri, 48000.0, frames,
                                               lv2host::SideChain::connected, &whyNot);
    ASSERT_NE (instance, nullptr) << whyNot;

    auto block = instance->makeBlock (frames);
    for (int channel = 0; channel < instance->numAudioInputs(); ++channel)
        std::fill (block.inputs[(size_t) channel].begin(), block.inputs[(size_t) channel].end(),
                   instance->isSideChainInput (channel) ? 0.0f : 0.5f);
    ASSERT_TRUE (instance->run (block));

    // No transport: the resting gain at Mix 100, 1 - 0.0040868, on every frame.
    for (const auto& output : block.outputs)
        for (int i : { 1000, 1 << 19, (1 << 20) - 1, 1 << 20, frames - 1 })
            EXPECT_NEAR (output[(size_t) i], 0.5f * (1.0f - 0.0040868f), 1e-4f) << "frame " << i;
}

// A host that runs more than it stated (here 5000 frames after stating 500)
// gets the run processed whole, with the transport held through it: the same
// samples as the same transport run in blocks of 500, the beat inside the
// second run where the held transport puts it.
TEST (Lv2MaxBlockLength, ARunLongerThanStatedGivesTheSamplesOfShorterRuns)
{
    constexpr int stated = 500, longRun = 5000, runs = 3;
    std::string whyNot;
    auto longer = lv2host::Instance::create (lv2Bundle::world(), lv2Bundle::uri, 48000.0, longRun,
                                             lv2host::SideChain::connected, &whyNot, { Form::int32, stated });
    auto asStated = lv2host::Instance::create (lv2Bundle::world(), lv2Bundle::uri, 48000.0, stated,
                                               lv2host::SideChain::connected, &whyNot);
    ASSERT_NE (longer, nullptr) << whyNot;
    ASSERT_NE (asStated, nullptr) << whyNot;

    // A beat every 8192 frames (351.5625 bpm), at 0 and inside the second long
    // run; positions that binary fractions hold exactly, so that the samples
    // agree to the last bit whatever the blocks.
    const std::vector<lv2host::Event> start { lv2host::rollingFromTheStart (48000.0f * 60.0f / 8192.0f) };

    const auto play = [&] (lv2host::Instance& instance, int blockLength)
    {
        auto block = instance.makeBlock (blockLength);
        for (int channel = 0; channel < instance.numAudioInputs(); ++channel)
            std::fill (block.inputs[(size_t) channel].begin(), block.inputs[(size_t) channel].end(),
                       instance.isSideChainInput (channel) ? 0.0f : 0.5f);

        std::vector<float> played;
        for (int done = 0; done < longRun * runs; done += blockLength)
        {
            if (! instance.run (block, done == 0 ? start : std::vector<lv2host::Event> {}))
                return std::vector<float> {};
            played.insert (played.end(), block.outputs[0].begin(), block.outputs[0].end());
        }
        return played;
    };

    const auto expected = play (*asStated, stated);
    const auto got = play (*longer, longRun);

    ASSERT_EQ (got.size(), (size_t) (longRun * runs));
    ASSERT_EQ (got.size(), expected.size());
    EXPECT_LT (*std::min_element (got.begin() + 8192, got.begin() + 9192), 0.1f) << "the beat at 8192 must duck";
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], expected[i]) << "frame " << i;
}
