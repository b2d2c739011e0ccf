#pragma once

#include <string>

// What `--version` prints for each of our programs: its name and the release,
// then the licence, as GNU-style programs give it (man pages are made from it).
inline std::string programVersionText (const std::string& program)
{
    return program + " " LUMODRAVE_VERSION "\n"
           "License AGPL-3.0-or-later: GNU Affero General Public License, version 3 or later.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
