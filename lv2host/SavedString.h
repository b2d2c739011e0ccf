#pragma once

#include <optional>
#include <string>

namespace lv2host
{
    // The value a state saved by Instance::saveState() gives one of the
    // plug-in's keys: the quoted string right after "<key>", without its
    // quotes (none when the key or the string is not there). A plain search,
    // in time linear in the text: a saved state may be long.
    inline std::optional<std::string> savedString (const std::string& turtle, const std::string& key)
    {
        const auto subject = "<" + key + ">";
        const auto at = turtle.find (subject);
        if (at == std::string::npos)
            return std::nullopt;

        const auto open = turtle.find_first_not_of (" \t\r\n", at + subject.size());
        if (open == std::string::npos || turtle[open] != '"')
            return std::nullopt;

        const auto close = turtle.find ('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;

        return turtle.substr (open + 1, close - open - 1);
    }
}
