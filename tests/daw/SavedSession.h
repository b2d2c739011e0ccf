#pragma once

// Edits of a session file Ardour saved, to tell where a recalled value comes
// from. Ardour keeps two kinds of record of a VST3 plug-in's parameters: its
// own (a <Port> value per parameter in the plug-in's node, a <Controllable> per
// parameter in the insert's node) and the plug-in's own state (the <chunk>, the
// bytes the plug-in saved). On loading it applies its own records first, then
// gives the plug-in its state.

#include <cmath>
#include <regex>
#include <string>

namespace saved_session
{
    // The text of LumoDrave's insert: from its <Processor ...> tag to the matching end.
    struct Span
    {
        std::size_t begin = std::string::npos, end = std::string::npos;
        bool found() const { return begin != std::string::npos; }
    };

    inline Span lumoDraveInsert (const std::string& session)
    {
        static const std::regex tag (R"re(<Processor [^>]*name="LumoDrave"[^>]*type="vst3"[^>]*>)re");
        std::smatch match;
        if (! std::regex_search (session, match, tag))
            return {};

        const auto begin = (std::size_t) match.position (0);
        const auto end = session.find ("</Processor>", begin);
        return end == std::string::npos ? Span {} : Span { begin, end };
    }

    inline bool sameValue (const std::string& text, double value)
    {
        try
        {
            return std::abs (std::stod (text) - value) < 1.0e-6;
        }
        catch (...)
        {
            return false;
        }
    }

    // Replaces the second group of each match of `pattern` by `replacement` where
    // `shouldReplace` says so; returns the count.
    template <typename Predicate>
    int replaceValues (std::string& text, const std::regex& pattern, const std::string& replacement, Predicate&& shouldReplace)
    {
        std::string result;
        int count = 0;
        auto from = text.cbegin();

        for (std::sregex_iterator it (text.cbegin(), text.cend(), pattern), end; it != end; ++it)
        {
            const auto& m = *it;
            result.append (from, m[2].first);
            if (shouldReplace (m[2].str()))
            {
                result += replacement;
                ++count;
            }
            else
            {
                result.append (m[2].first, m[2].second);
            }
            from = m[2].second;
        }

        result.append (from, text.cend());
        text = result;
        return count;
    }

    // Rewrites Ardour's own records of Mix (every <Port> value equal to `held`,
    // the <Controllable name="Mix">) to `decoy`, leaving the plug-in's state as
    // saved. Returns how many records changed; -1 without LumoDrave's insert.
    inline int putDecoyInArdoursRecordsOfMix (std::string& session, double held, const std::string& decoy)
    {
        const auto insert = lumoDraveInsert (session);
        if (! insert.found())
            return -1;

        auto text = session.substr (insert.begin, insert.end - insert.begin);
        static const std::regex port (R"re((<Port id="[0-9]+" value=")([^"]*)")re");
        static const std::regex controllable (R"re((<Controllable name="Mix"[^>]* value=")([^"]*)")re");

        auto count = replaceValues (text, port, decoy, [held] (const std::string& v) { return sameValue (v, held); });
        count += replaceValues (text, controllable, decoy, [] (const std::string&) { return true; });

        session.replace (insert.begin, insert.end - insert.begin, text);
        return count;
    }

    // Whether any attribute of LumoDrave's insert still holds `value`.
    inline bool insertStillHolds (const std::string& session, double value)
    {
        const auto insert = lumoDraveInsert (session);
        if (! insert.found())
            return false;

        const auto text = session.substr (insert.begin, insert.end - insert.begin);
        static const std::regex attribute (R"re(="([^"]*)")re");

        for (std::sregex_iterator it (text.cbegin(), text.cend(), attribute), end; it != end; ++it)
            if (sameValue ((*it)[1].str(), value))
                return true;

        return false;
    }

    // Drops the plug-in's own state (the <chunk>) from LumoDrave's insert. Returns whether there was one.
    inline bool removePluginState (std::string& session)
    {
        const auto insert = lumoDraveInsert (session);
        if (! insert.found())
            return false;

        const auto begin = session.find ("<chunk>", insert.begin);
        if (begin == std::string::npos || begin > insert.end)
            return false;

        const std::string endTag ("</chunk>");
        const auto end = session.find (endTag, begin);
        if (end == std::string::npos || end > insert.end)
            return false;

        session.erase (begin, end + endTag.length() - begin);
        return true;
    }
}
