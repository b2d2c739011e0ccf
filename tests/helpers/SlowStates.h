#pragma once

#include "StateBuilder.h"

#include <string>
#include <vector>

// Saved states made to keep a reader busy, as a preset shared to freeze hosts
// would be: each as large as the plug-in reads (its text at the 64 KiB cap, the
// length it says a state may have), filled with the one thing a careless reader
// takes longer than linear time over. Some are states of ours in every other
// way (a later version's unknown children, say) and are taken; the others are
// refused.
namespace slowStates
{
    constexpr size_t textCap = 64 * 1024;

    struct SlowState
    {
        std::string name;
        std::string text;  // the XML, declaration included
        bool taken;        // whether the plug-in reads it; if not, it changes nothing
    };

    // The text `front` + as many `unit`s as fit + `back`, at most `size` bytes.
    inline std::string filled (const std::string& front, const std::string& unit, const std::string& back, size_t size = textCap)
    {
        auto text = front;
        while (text.size() + unit.size() + back.size() <= size)
            text += unit;
        return text + back;
    }

    inline std::string attributes (int from, int to)
    {
        std::string text;
        for (int i = from; i < to; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text;
    }

    inline std::vector<SlowState> atTheCap()
    {
        using stateBuilder::declaration;
        const std::string open = declaration + "<LumoDraveState>";
        const std::string mix = R"(<PARAM id="mix" value="12.5"/>)";
        const std::string close = "</LumoDraveState>";

        // Distinct names, as many as fit: the reader and the repeated-name check
        // each once looked every name up among the ones before it.
        auto manyAttributes = declaration + "<LumoDraveState";
        for (int i = 0; manyAttributes.size() + 40 + mix.size() + close.size() < textCap; ++i)
            manyAttributes += attributes (i, i + 1);
        manyAttributes += ">" + mix + close;

        return {
            { "as many attributes as fit", manyAttributes, false },
            { "one attribute more than any element of ours has", open + mix + "<x" + attributes (0, 17) + "/>" + close, false },
            { "as many children as fit", filled (open + mix, "<x/>", close), false },
            // 256 tags, each '<' counted: the declaration, three of the state's own and 126 levels.
            { "nested as deep as the tags allow", open + mix + filled ("", "<a>", "", 126 * 3) + filled ("", "</a>", "", 126 * 4) + close, true },
            { "a name as long as fits", filled (open + mix + "<x ", "n", "=\"1\"/>" + close), true },
            { "a value as long as fits", filled (open + mix + "<x v=\"", "v", "\"/>" + close), true },
            { "a value of entities as long as fits", filled (open + mix + "<x v=\"", "&lt;", "\"/>" + close), true },
            { "a text of character references as long as fits", filled (open + mix + "<x>", "&#x41;", "</x>" + close), true },
            { "a mix with as many digits as fit", filled (declaration + "<LumoDraveState><PARAM id=\"mix\" value=\"1", "0", "\"/>" + close), true },
            { "one byte over the cap", filled (open + mix + "<x v=\"", "v", "\"/>" + close, textCap + 1), false },
            // The reader forgives the last '>', and the state would save one byte
            // beyond the cap: the next load would refuse what this one saved.
            { "at the cap, saving one byte beyond it", filled (open + mix + "<x v=\"", "v", "\"/>" + close.substr (0, close.size() - 1)), false },
        };
    }
}
