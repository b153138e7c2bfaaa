/*
 * Converts between UTF-16 and UTF-8 through the Windows API, measuring first and filling second.
 * Native names are UTF-16 already, so only the UTF-8 side needs conversion.
 */
#include "platform/Platform.h"

#include <windows.h>

// The one UTF-8 converter of the Windows builds: wide text is UTF-16 there, and it is also the
// native form.

namespace Zephra::App::Platform {

std::string toUtf8(const std::wstring& text)
{
    // The API treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // Given an explicit length, the call counts no terminator and keeps embedded nulls. A size of
    // 0 means failure and yields an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    // Without MB_ERR_INVALID_CHARS malformed bytes are replaced instead of failing the whole
    // conversion.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

NativeString toNative(const std::wstring& text)
{
    return text;
}

std::string nativeToUtf8(const NativeString& text)
{
    return toUtf8(text);
}

NativeString nativeFromUtf8(const std::string& text)
{
    return fromUtf8(text);
}

} // namespace Zephra::App::Platform
