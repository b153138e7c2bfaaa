#include "DevicesListScan.h"

#include <cstring>
#include <string_view>

namespace Zephra::App {

namespace {

// The white space of QByteArray::simplified(): space, tab, LF, VT, FF and CR.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

DevicesListScan::DevicesListScan(const QString& renderer)
    : m_renderer(renderer)
    , m_rendererUtf8(renderer.toUtf8())
    // A UTF-16 unit takes at most four bytes of UTF-8 (an invalid sequence decodes to one replacement
    // character), and a byte order mark at the start of an entry decodes to nothing.
    , m_longestMatchable(4 * std::size_t(renderer.size()) + 8)
{
    m_entry.reserve(m_longestMatchable + 1);
}

bool DevicesListScan::feed(const char* data, qint64 size)
{
    const char* const end = data + size;
    for (const char* p = data; p < end && !m_matched; ++p) {
        if (m_tooLong) {
            // The rest of this line cannot change the verdict on it: skip to its end.
            p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!p)
                break;
        }
        const char c = *p;
        if (c == '\n') {
            endLine();
            continue;
        }
        m_inLine = true;
        if (isSpace(c)) {
            m_spacePending = !m_entry.empty();
            continue;
        }
        if (m_spacePending) {
            m_entry.push_back(' ');
            m_spacePending = false;
        }
        m_entry.push_back(c);
        m_ascii = m_ascii && static_cast<unsigned char>(c) < 0x80;
        m_tooLong = m_entry.size() > m_longestMatchable;
    }
    return !m_matched;
}

bool DevicesListScan::finish()
{
    if (m_inLine && !m_matched)
        endLine();
    m_inLine = false;
    return m_matched;
}

void DevicesListScan::endLine()
{
    if (!m_tooLong) {
        if (m_entry.empty()) {
            m_matched = true;
        } else if (m_ascii) {
            // ASCII bytes stand for themselves in UTF-8, so the byte search finds what indexOf would.
            m_matched = std::string_view(m_rendererUtf8.constData(), std::size_t(m_rendererUtf8.size())).find(m_entry)
                        != std::string_view::npos;
        } else {
            const QString entry = QString::fromUtf8(m_entry.data(), int(m_entry.size()));
            m_matched = m_renderer.indexOf(entry, 0, Qt::CaseSensitive) != -1;
        }
    }
    m_entry.clear();
    m_inLine = false;
    m_spacePending = false;
    m_ascii = true;
    m_tooLong = false;
}

} // namespace Zephra::App
