// The product's UTF-8 check (UntrustedState.h), which decides whether the
// framework's XML reader may see a saved state, against the fuzzer's, written
// independently from the Unicode standard's table of well-formed byte sequences
// (fuzz/StateRules.h). The fuzzers meet the two only by chance; here they meet
// on every sequence of one to three bytes, and on every four-byte sequence of
// any lead byte whose other bytes lie on the edges of the ranges the table
// tells apart.

#include "UntrustedState.h"
#include "fuzz/StateRules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

namespace
{
    struct Comparison
    {
        long long wellFormed = 0;
        long long disagreements = 0;
        std::string first;

        void compare (const std::uint8_t* bytes, size_t size)
        {
            const auto ours = lumodrave::isWellFormedUtf8 (bytes, size);
            const auto table = stateRules::isWellFormedUtf8 (bytes, size);
            wellFormed += table ? 1 : 0;

            if (ours != table && disagreements++ == 0)
            {
                std::ostringstream text;
                text << std::hex << std::setfill ('0');
                for (size_t i = 0; i < size; ++i)
                    text << (i > 0 ? " " : "") << std::setw (2) << (int) bytes[i];
                text << (table ? ": the table takes it, the product refuses it" : ": the product takes it, the table refuses it");
                first = text.str();
            }
        }
    };

    template <size_t length>
    Comparison everySequence()
    {
        Comparison comparison;
        std::array<std::uint8_t, length> bytes {};

        for (std::uint32_t n = 0; n < (1u << (8 * length)); ++n)
        {
            for (size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<std::uint8_t> (n >> (8 * (length - 1 - i)));
            comparison.compare (bytes.data(), length);
        }

        return comparison;
    }
}

TEST (Utf8Check, AgreesWithTheStandardsTableOnEverySequenceOfUpToThreeBytes)
{
    // Known answers: 128 one-byte characters, 1920 of two bytes (U+0080 to
    // U+07FF), 61440 of three (U+0800 to U+FFFF without the 2048 surrogates);
    // a well-formed sequence is a run of whole characters.
    constexpr long long one = 128, two = 1920, three = 61440;
    const long long expectedWellFormed[] = { one, one * one + two, one * one * one + 2 * one * two + three };

    const Comparison comparisons[] = { everySequence<1>(), everySequence<2>(), everySequence<3>() };

    for (size_t length = 1; length <= 3; ++length)
    {
        SCOPED_TRACE (std::to_string (length) + "-byte sequences");
        const auto& c = comparisons[length - 1];
        EXPECT_EQ (c.disagreements, 0) << "the first: " << c.first;
        EXPECT_EQ (c.wellFormed, expectedWellFormed[length - 1]);
    }
}

TEST (Utf8Check, AgreesWithTheStandardsTableOnFourByteSequencesAtEveryEdge)
{
    // The edges of the ranges of the table's second, third and fourth bytes
    // (80..8F, 90..9F, A0..BF, continuation or not) and of its lead bytes.
    const std::uint8_t edges[] = { 0x00, 0x41, 0x7f, 0x80, 0x81, 0x8f, 0x90, 0x9f, 0xa0, 0xbe, 0xbf, 0xc0,
                                   0xc1, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff };
    Comparison comparison;

    for (int lead = 0; lead < 256; ++lead)
        for (const auto second : edges)
            for (const auto third : edges)
                for (const auto fourth : edges)
                {
                    const std::uint8_t bytes[] = { static_cast<std::uint8_t> (lead), second, third, fourth };
                    comparison.compare (bytes, sizeof (bytes));
                }

    EXPECT_EQ (comparison.disagreements, 0) << "the first: " << comparison.first;

    // The ends of the four-byte range, and just beyond them.
    struct Case { std::uint8_t bytes[4]; bool wellFormed; };
    for (const auto& c : { Case { { 0xf0, 0x90, 0x80, 0x80 }, true },     // U+10000
                           Case { { 0xf4, 0x8f, 0xbf, 0xbf }, true },     // U+10FFFF
                           Case { { 0xf0, 0x8f, 0xbf, 0xbf }, false },    // U+FFFF, overlong
                           Case { { 0xf4, 0x90, 0x80, 0x80 }, false } })  // U+110000
        EXPECT_EQ (lumodrave::isWellFormedUtf8 (c.bytes, 4), c.wellFormed) << std::hex << (int) c.bytes[0] << " " << (int) c.bytes[1];
}
