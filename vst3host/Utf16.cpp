/*
 * Converts UTF-16 text to UTF-8 in one pass, first joining surrogate pairs into a code point, then
 * writing that as one to four bytes.
 */
#include "Utf16.h"

namespace vst3host
{
    std::string toUtf8 (const Steinberg::char16* text, std::size_t capacity)
    {
        std::string result;

        for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
        {
            char32_t c = static_cast<char16_t> (text[i]);

            const bool highSurrogate = c >= 0xd800 && c < 0xdc00;
            // The bound check comes before the next unit is read, so a high surrogate in the last
            // slot never causes a read past the capacity.
            if (highSurrogate && i + 1 < capacity)
            {
                const char32_t low = static_cast<char16_t> (text[i + 1]);
                if (low >= 0xdc00 && low < 0xe000)
                {
                    // For example, 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600, written below as F0 9F 98 80.
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    // The low half is consumed here, or the loop would encode it again.
                    ++i;
                }
            }

            if (c < 0x80)
            {
                result += static_cast<char> (c);
            }
            else if (c < 0x800)
            {
                result += static_cast<char> (0xc0 | (c >> 6));
                result += static_cast<char> (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                result += static_cast<char> (0xe0 | (c >> 12));
                result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
                result += static_cast<char> (0x80 | (c & 0x3f));
            }
            else
            {
                result += static_cast<char> (0xf0 | (c >> 18));
                result += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
                result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
                result += static_cast<char> (0x80 | (c & 0x3f));
            }
        }

        return result;
    }
}
