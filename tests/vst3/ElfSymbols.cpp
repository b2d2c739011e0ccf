/*
 * Loads the whole file into memory, walks its section headers and collects names from the dynamic
 * symbol tables, each read together with its linked string table. Offsets taken from the file are
 * checked against its size before use; a missing file reads as no bytes and gives an empty set.
 */
#include "ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

std::set<std::string> exportedSymbols (const std::string& sharedObjectPath)
{
    std::ifstream file (sharedObjectPath, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    // Subtracts instead of adding, since offset + size could wrap: 90 plus 2^64 - 10 would come
    // out as 80 and seem to fit in 100 bytes.
    const auto fits = [&bytes] (std::uint64_t offset, std::uint64_t size)
    {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };

    Elf64_Ehdr header {};
    if (! fits (0, sizeof (header)))
        return {};

    std::memcpy (&header, bytes.data(), sizeof (header));

    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof (Elf64_Shdr) || ! fits (header.e_shoff, std::uint64_t (header.e_shnum) * sizeof (Elf64_Shdr)))
        return {};

    const auto section = [&] (std::size_t index)
    {
        Elf64_Shdr s {};
        std::memcpy (&s, bytes.data() + header.e_shoff + index * sizeof (Elf64_Shdr), sizeof (s));
        return s;
    };

    std::set<std::string> names;

    for (std::size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = section (i);
        // sh_link is the index of the string table that holds this table's names.
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum || ! fits (symbols.sh_offset, symbols.sh_size))
            continue;

        const auto strings = section (symbols.sh_link);
        if (! fits (strings.sh_offset, strings.sh_size))
            return {};

        for (std::uint64_t offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol {};
            std::memcpy (&symbol, bytes.data() + symbols.sh_offset + offset, sizeof (symbol));

            const auto binding = ELF64_ST_BIND (symbol.st_info);
            const auto visible = ELF64_ST_VISIBILITY (symbol.st_other) == STV_DEFAULT || ELF64_ST_VISIBILITY (symbol.st_other) == STV_PROTECTED;

            // Undefined entries are imports, not exports.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) || ! visible
                || symbol.st_name >= strings.sh_size)
                continue;

            const auto* name = bytes.data() + strings.sh_offset + symbol.st_name;
            // strnlen stops at the table's end if the last name lacks its zero.
            names.emplace (name, strnlen (name, strings.sh_size - symbol.st_name));
        }
    }

    return names;
}
