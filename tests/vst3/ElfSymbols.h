#pragma once

#include <set>
#include <string>

// The names a shared object exports: the defined, globally visible entries
// of its dynamic symbol table. Read straight from the ELF file (64-bit,
// native byte order), so the check needs no tools from the build machine.
// Nothing when the file cannot be read as such an object.
std::set<std::string> exportedSymbols (const std::string& sharedObjectPath);
