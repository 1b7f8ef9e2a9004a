/*
 * Turns a code address into readable text: it finds the loaded object around the address,
 * subtracts the load base, and searches that object's ELF function symbols for the one whose range
 * covers the offset. The symbol list of each path is read once, sorted by start and kept for the
 * life of the process. If the list has no match, the exported name from the dynamic loader is
 * used, and failing that "?". The cache has no lock, so calls from different threads must not
 * overlap.
 */
#include "CodeNames.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
struct FunctionSymbol
{
    uint64_t start, size;
    std::string name;
};

// The functions of one ELF file, by their address relative to its load base,
// from its full symbol table and its exported one; empty for a file that
// cannot be read.
std::vector<FunctionSymbol> readFunctionSymbols (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);
    const std::vector<char> file ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    std::vector<FunctionSymbol> functions;

    // Subtracts instead of adding, so huge values from a damaged file cannot wrap around. In a
    // file of 1000 bytes, offset 900 with size 200 fails because only 100 bytes remain.
    const auto fits = [&] (uint64_t offset, uint64_t size)
    { return offset <= file.size() && size <= file.size() - offset; };
    // The size test must come first: a file that could not be opened gives an empty vector, and
    // the later tests read its bytes. Only 64-bit files pass, as the structures below have that
    // layout.
    if (! fits (0, sizeof (Elf64_Ehdr)) || std::memcmp (file.data(), ELFMAG, SELFMAG) != 0
        || file[EI_CLASS] != ELFCLASS64)
        return functions;

    Elf64_Ehdr header;
    std::memcpy (&header, file.data(), sizeof (header));
    if (header.e_shentsize != sizeof (Elf64_Shdr)
        || ! fits (header.e_shoff, (uint64_t) header.e_shnum * sizeof (Elf64_Shdr)))
        return functions;

    std::vector<Elf64_Shdr> sections (header.e_shnum);
    std::memcpy (sections.data(), file.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

    for (const auto& table : sections)
    {
        // For a symbol table, sh_link is the index of the section with its names, so it is checked
        // before it is used as one.
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_link >= sections.size()
            || ! fits (table.sh_offset, table.sh_size))
            continue;

        const auto& names = sections[table.sh_link];
        if (! fits (names.sh_offset, names.sh_size))
            continue;

        // A partial entry at the end is left out: with 24-byte entries, a table of 50 bytes yields
        // those at 0 and 24.
        for (uint64_t offset = 0; offset + sizeof (Elf64_Sym) <= table.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy (&symbol, file.data() + table.sh_offset + offset, sizeof (symbol));
            // Functions imported from elsewhere have the value 0 and no code here. The check of
            // st_name also keeps the length left for strnlen from going below zero.
            if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= names.sh_size)
                continue;

            const auto* name = file.data() + names.sh_offset + symbol.st_name;
            functions.push_back ({ symbol.st_value,
                                   symbol.st_size,
                                   std::string (name, strnlen (name, names.sh_size - symbol.st_name)) });
        }
    }

    std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return functions;
}

// An unreadable file is cached too, as an empty list, and is not tried again. The returned
// reference stays valid because map entries do not move when others are added.
const std::vector<FunctionSymbol>& functionSymbolsOf (const std::string& path)
{
    static std::map<std::string, std::vector<FunctionSymbol>> cache;
    auto found = cache.find (path);
    if (found == cache.end())
        found = cache.emplace (path, readFunctionSymbols (path)).first;
    return found->second;
}

// The demangler allocates its result with malloc, hence free as the deleter. A name it rejects is
// returned as it is.
std::string demangled (const std::string& name)
{
    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> plain (
        abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain != nullptr ? std::string (plain.get()) : name;
}
} // namespace

namespace fretlark::test
{
std::string describeCodeAddress (const void* address)
{
    std::ostringstream text;
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1 (address, &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
    {
        text << "? (" << address << ")";
        return text.str();
    }

    // The program itself has no name of its own in the list of loaded objects.
    const std::string path = object->l_name != nullptr && object->l_name[0] != 0 ? object->l_name : "/proc/self/exe";
    const auto offset = (uint64_t) reinterpret_cast<uintptr_t> (address) - (uint64_t) object->l_addr;

    const auto& functions = functionSymbolsOf (path);
    // Finds the first function that starts past the offset, so the one before it is the candidate.
    // With starts 0x1000 and 0x1200, offset 0x1100 picks the first; if that is only 0x80 long, it
    // ends at 0x1080 and is turned down. A symbol of size 0 counts as one byte, so it still
    // matches its exact start.
    const auto after = std::upper_bound (functions.begin(),
                                         functions.end(),
                                         offset,
                                         [] (uint64_t value, const auto& symbol) { return value < symbol.start; });
    std::string name = "?";
    if (after != functions.begin()
        && offset < std::prev (after)->start + std::max<uint64_t> (std::prev (after)->size, 1))
        name = demangled (std::prev (after)->name);
    else if (info.dli_sname != nullptr)
        name = demangled (info.dli_sname);

    const auto slash = path.find_last_of ('/');
    text << name << " (" << (slash == std::string::npos ? path : path.substr (slash + 1)) << "+0x" << std::hex << offset
         << ")";
    return text.str();
}
} // namespace fretlark::test
