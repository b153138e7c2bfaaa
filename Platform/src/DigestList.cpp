/*
 * Turns digest lists into vectors of normalised entries and raw bytes into the same lower-case
 * hex, so that the two can be compared as plain strings.
 */
#include "platform/DigestList.h"

#include <algorithm>
#include <cctype>

namespace Zephra::App::Platform {

namespace {

bool isSeparator(unsigned char c)
{
    return c == ',' || c == ';' || std::isspace(c) != 0;
}

bool isDigest(const std::string& entry)
{
    return entry.size() == 64
        && std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

std::vector<std::string> parseDigestList(const std::string& list)
{
    std::vector<std::string> digests;
    std::string entry;
    auto takeEntry = [&] {
        // Neighbouring separators, as in "a, b", produce an empty entry, which fails the length
        // test and disappears here.
        if (isDigest(entry))
            digests.push_back(entry);
        entry.clear();
    };
    for (const char c : list) {
        if (isSeparator(static_cast<unsigned char>(c)))
            takeEntry();
        else
            entry += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The last entry has no separator after it, so the loop alone would lose it.
    takeEntry();
    return digests;
}

std::string lowerHex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

} // namespace Zephra::App::Platform
