/*
 * Converts between wide text and UTF-8 where one wchar_t holds a whole code point. Neither
 * direction reports failure: what cannot be encoded or decoded becomes U+FFFD, so such text does
 * not survive a round trip. Native names are bytes already and pass to and from UTF-8 unchanged,
 * malformed ones included; only toNative runs the encoder.
 */
#include "platform/Platform.h"

// The one UTF-8 converter of the POSIX builds: wide text is UTF-32 there, and a native string is
// the bytes the system's calls take.

namespace Zephra::App::Platform {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values above 0x10FFFF have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte takes the high bits and each following byte six more: U+00E9 becomes C3
        // A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 0 for bytes that cannot start a character: 80 to C1 and F5 to FF.
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        }
        // Checked before the following bytes are read, so that a sequence cut off at the end is
        // not read past the text.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (next & 0x3F);
        }
        // Indexed by length, the smallest value that needs that many bytes. E0 80 AF decodes to
        // 0x2F, below 0x800, and is refused as overlong.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (valid) {
            out += static_cast<wchar_t>(c);
            i += length;
        } else {
            out += L'\xFFFD';
            // Only one byte is skipped, so a valid character after a broken one survives: E2 41
            // gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

NativeString toNative(const std::wstring& text)
{
    return toUtf8(text);
}

std::string nativeToUtf8(const NativeString& text)
{
    return text;
}

NativeString nativeFromUtf8(const std::string& text)
{
    return text;
}

} // namespace Zephra::App::Platform
