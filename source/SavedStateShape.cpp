#include "SavedStateShape.h"

#include <cstdint>
#include <string_view>

namespace
{
// The framework's wrapper: a magic number, then the text's length in bytes,
// both 32-bit little-endian, then the text and a terminating zero.
constexpr uint32_t wrappedXmlMagic = 0x21324356;
constexpr size_t wrapperHeaderSize = 8;

constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

uint32_t littleEndianWord (const unsigned char* bytes)
{
    return (uint32_t) bytes[0] | (uint32_t) bytes[1] << 8 | (uint32_t) bytes[2] << 16 | (uint32_t) bytes[3] << 24;
}

bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isIdentifierCharacter (char c)
{
    return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNumberCharacter (char c) { return isDigit (c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; }

// Reads the text from the front, one expected piece at a time.
class TextReader
{
public:
    explicit TextReader (std::string_view textToRead) : text (textToRead) {}

    bool literal (std::string_view expected)
    {
        if (text.substr (0, expected.size()) != expected)
            return false;
        text.remove_prefix (expected.size());
        return true;
    }

    // The number of leading characters taken that pass the test.
    size_t run (bool (*passes) (char))
    {
        size_t length = 0;
        while (length < text.size() && passes (text[length]))
            ++length;
        text.remove_prefix (length);
        return length;
    }

    // A space, then name="...", the quoted characters passing the test.
    bool attribute (std::string_view name, bool (*passes) (char))
    {
        return run (isWhitespace) > 0 && literal (name) && literal ("=\"") && run (passes) > 0 && literal ("\"");
    }

    bool atEnd() const { return text.empty(); }

private:
    std::string_view text;
};

// One PARAM element, after its opening "<PARAM".
bool isEntry (TextReader& reader)
{
    if (! reader.attribute ("id", isIdentifierCharacter) || ! reader.attribute ("value", isNumberCharacter))
        return false;
    reader.run (isWhitespace);
    return reader.literal ("/>");
}

bool isDocument (TextReader reader, int mostEntries)
{
    if (! reader.literal (declaration))
        return false;

    reader.run (isWhitespace);
    if (! reader.literal ("<QUILLON"))
        return false;
    reader.run (isWhitespace);

    if (! reader.literal ("/>"))
    {
        if (! reader.literal (">"))
            return false;

        for (int entries = 0;; ++entries)
        {
            reader.run (isWhitespace);
            if (reader.literal ("</QUILLON>"))
                break;
            if (entries == mostEntries || ! reader.literal ("<PARAM") || ! isEntry (reader))
                return false;
        }
    }

    reader.run (isWhitespace);
    return reader.atEnd();
}
} // namespace

bool hasSavedStateShape (const void* data, size_t size, int mostEntries)
{
    if (data == nullptr || size < wrapperHeaderSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto textLength = (size_t) littleEndianWord (bytes + 4);
    if (littleEndianWord (bytes) != wrappedXmlMagic || textLength > size - wrapperHeaderSize)
        return false;

    // Hosts may hand the block back padded; the padding holds nothing.
    for (auto at = wrapperHeaderSize + textLength; at < size; ++at)
        if (bytes[at] != 0)
            return false;

    const std::string_view text (reinterpret_cast<const char*> (bytes + wrapperHeaderSize), textLength);
    return isDocument (TextReader (text), mostEntries);
}
