/*
 * Names the function behind a return address by reading the symbol tables of the file it was
 * loaded from. `functionCalling()` asks the loader for the file, has `functionsOf()` parse it
 * once, and searches the sorted result. The parsed lists stay in a map shared by all calls and
 * guarded by no lock, so calls must not overlap.
 */
#include "FunctionNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include <dlfcn.h>
#include <elf.h>

namespace
{
    struct Function
    {
        std::uint64_t start = 0, size = 0;  // offsets from where the file was loaded
        std::string name;
    };

    template <typename T>
    bool readAt (const std::vector<char>& file, std::uint64_t offset, T& out)
    {
        // Testing the offset first keeps the unsigned subtraction from wrapping round to a huge
        // size.
        if (offset > file.size() || file.size() - offset < sizeof (T))
            return false;
        std::memcpy (&out, file.data() + offset, sizeof (T));
        return true;
    }

    std::string demangled (const char* name)
    {
        // Plain C names do not demangle and are returned as they are. The demangler allocates its
        // result with malloc, hence the `free`, which also accepts null.
        int status = -1;
        char* readable = abi::__cxa_demangle (name, nullptr, nullptr, &status);
        std::string result = status == 0 && readable != nullptr ? readable : name;
        std::free (readable);
        return result;
    }

    // The functions of a file's .symtab (and its .dynsym), sorted by start.
    std::vector<Function> functionsOf (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        // A file that cannot be opened reads as empty and fails here too, giving an empty list.
        Elf64_Ehdr header {};
        if (! readAt (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            return {};

        std::vector<Function> functions;

        for (int i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr table {}, strings {};
            if (! readAt (file, header.e_shoff + (std::uint64_t) i * header.e_shentsize, table)
                || (table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM)
                || ! readAt (file, header.e_shoff + (std::uint64_t) table.sh_link * header.e_shentsize, strings))
                continue;

            for (std::uint64_t at = table.sh_offset; at + sizeof (Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof (Elf64_Sym))
            {
                // Value 0 marks functions the file only imports, which have no code in it.
                Elf64_Sym symbol {};
                if (! readAt (file, at, symbol) || ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_value == 0
                    || symbol.st_name >= strings.sh_size || strings.sh_offset + symbol.st_name >= file.size())
                    continue;

                const auto* name = file.data() + strings.sh_offset + symbol.st_name;
                // Bounds the name by the end of the file, in case its terminator is missing.
                const auto room = file.size() - (strings.sh_offset + symbol.st_name);
                functions.push_back ({ symbol.st_value, symbol.st_size, demangled (std::string (name, strnlen (name, room)).c_str()) });
            }
        }

        // The binary search in `functionCalling()` relies on this order.
        std::sort (functions.begin(), functions.end(), [] (const Function& a, const Function& b) { return a.start < b.start; });
        return functions;
    }
}

std::string functionCalling (const void* returnAddress)
{
    Dl_info where {};
    if (dladdr (returnAddress, &where) == 0 || where.dli_fname == nullptr)
        return {};

    static std::map<std::string, std::vector<Function>> filesRead;
    auto known = filesRead.find (where.dli_fname);
    if (known == filesRead.end())
        known = filesRead.emplace (where.dli_fname, functionsOf (where.dli_fname)).first;

    // A return address follows its call, which may be the last instruction of
    // the calling function: one byte back is inside the call.
    const auto offset = (std::uint64_t) ((const char*) returnAddress - (const char*) where.dli_fbase) - 1;
    const auto& functions = known->second;
    // Finds the first function starting after the offset; the one wanted lies before it. Given
    // functions at 0x100 (size 0x40) and 0x140, a return address at 0x140 becomes 0x13f, the
    // search stops at 0x140, and one step back finds the caller.
    auto candidate = std::upper_bound (functions.begin(), functions.end(), offset,
                                       [] (std::uint64_t o, const Function& f) { return o < f.start; });

    // Several names may start at one address (aliases, a constructor's variants).
    for (int tries = 0; candidate != functions.begin() && tries < 8; ++tries)
    {
        --candidate;
        // A symbol of size 0 still covers its first byte. An entry too short to reach the offset
        // is passed over for the one before, up to eight in all.
        if (offset < candidate->start + std::max<std::uint64_t> (candidate->size, 1))
            return candidate->name;
    }

    return {};
}
