#pragma once

// Names the function that holds a code address, for stacks in failure
// messages. Plug-ins export almost none of their functions, so the name comes
// from the full symbol table of the file the address was loaded from, which
// unstripped builds keep; dladdr alone would only know the exported ones.

#include <cstdint>
#include <string>
#include <vector>

namespace fretlark::test
{
// "function (file+0xoffset)", demangled; "?" for the function where the file
// names none. Reads files and allocates: never call it on an audio path.
std::string describeCodeAddress (const void* address);

struct CodeExtent
{
    uint64_t start, size; // relative to the file's load base
};

// The functions in the ELF file at path whose raw (mangled) symbol names
// start with symbolPrefix, split parts included.
std::vector<CodeExtent> functionsNamed (const std::string& path, const std::string& symbolPrefix);
} // namespace fretlark::test
