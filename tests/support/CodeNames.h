#pragma once

// Names the function that holds a code address, for stacks in failure
// messages. Plug-ins export almost none of their functions, so the name comes
// from the full symbol table of the file the address was loaded from, which
// unstripped builds keep; dladdr alone would only know the exported ones.

#include <string>

namespace fretlark::test
{
// "function (file+0xoffset)", demangled; "?" for the function where the file
// names none. Reads files and allocates: never call it on an audio path.
std::string describeCodeAddress (const void* address);
} // namespace fretlark::test
