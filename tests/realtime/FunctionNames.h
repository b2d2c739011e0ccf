#pragma once

#include <string>

// The function a return address (from a backtrace) returns to, by name,
// demangled, from the full symbol table of the file it was loaded from (64-bit
// ELF), so that functions a module keeps to itself are named too: a plug-in
// exports three. Empty when the address is in no loaded file or its file has no
// entry for it (a stripped file). For checks after the fact: it reads files and
// allocates.
std::string functionCalling (const void* returnAddress);
