#include "ioPath.h"

#include "platform/Platform.h"

#include <algorithm>

namespace Zephra {

ioPath& ioPath::operator=(const char* utf8Path)
{
    // Null becomes an empty path, because std::string must not be assigned a null pointer.
    m_utf8 = utf8Path ? utf8Path : "";
    return *this;
}

ioPath& ioPath::make_preferred()
{
#ifdef _WIN32
    std::replace(m_utf8.begin(), m_utf8.end(), '/', '\\');
#endif
    return *this;
}

std::wstring ioPath::wstring() const
{
    return App::Platform::fromUtf8(m_utf8);
}

} // namespace Zephra
