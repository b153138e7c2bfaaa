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

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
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
    for (int i = 0; i < m_rendererUtf8.size(); ++i) {
        if (isAscii(m_rendererUtf8[i]))
            m_positionsOf[static_cast<unsigned char>(m_rendererUtf8[i])].push_back(std::size_t(i));
    }
}

bool DevicesListScan::feed(const char* data, qint64 size)
{
    const char* p = data;
    const char* const end = data + size;
    if (m_matched)
        return false;
    if (m_inLine) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        appendSimplified(p, lineEnd ? lineEnd : end);
        if (!lineEnd)
            return true;
        m_inLine = false;
        m_matched = entryMatches();
        p = lineEnd + 1;
    }
    while (p < end && !m_matched) {
        ++m_line;
        const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lineEnd) {
            m_inLine = true;
            appendSimplified(p, end);
            break;
        }
        m_matched = lineMatches(p, lineEnd);
        if (m_matched && m_matchedLine == 0) {
            // Decided by the fast comparison: the entry is the line itself, simplified.
            m_matchedLine = m_line;
            const QByteArray entry = QByteArray(p, int(lineEnd - p)).simplified();
            m_matchedEntry = QString::fromUtf8(entry.constData(), entry.size());
        }
        p = lineEnd + 1;
    }
    return !m_matched;
}

bool DevicesListScan::finish()
{
    if (m_inLine && !m_matched)
        m_matched = entryMatches();
    m_inLine = false;
    return m_matched;
}

bool DevicesListScan::lineMatches(const char* begin, const char* end)
{
    const char* first = skipSpace(begin, end);
    if (first == end)
        return true;  // an empty entry occurs in every name
    // ASCII stands for itself in UTF-8, so up to the first other byte the simplified line is compared
    // with the renderer's UTF-8 where it could start; that rejects nearly every line at its first bytes.
    if (isAscii(*first)) {
        const char* const name = m_rendererUtf8.constData();
        const std::size_t nameSize = std::size_t(m_rendererUtf8.size());
        bool undecided = false;
        for (const std::size_t start : m_positionsOf[static_cast<unsigned char>(*first)]) {
            std::size_t at = start;
            const char* p = first;  // always at a byte that is not white space
            while (true) {
                if (!isAscii(*p)) {
                    undecided = true;
                    break;
                }
                if (at == nameSize || name[at] != *p)
                    break;
                ++at;
                ++p;
                if (p == end)
                    return true;
                if (isSpace(*p)) {
                    // A run of white space is one space, or nothing at the end of the line.
                    p = skipSpace(p, end);
                    if (p == end)
                        return true;
                    if (at == nameSize || name[at] != ' ')
                        break;
                    ++at;
                }
            }
            if (undecided)
                break;
        }
        if (!undecided)
            return false;
    }
    appendSimplified(first, end);
    return entryMatches();
}

void DevicesListScan::appendSimplified(const char* begin, const char* end)
{
    for (const char* p = begin; p < end && !m_tooLong; ++p) {
        const char c = *p;
        if (isSpace(c)) {
            m_spacePending = !m_entry.empty();
            continue;
        }
        if (m_spacePending) {
            m_entry.push_back(' ');
            m_spacePending = false;
        }
        m_entry.push_back(c);
        m_ascii = m_ascii && isAscii(c);
        // The rest of such a line cannot change the verdict on it.
        m_tooLong = m_entry.size() > m_longestMatchable;
    }
}

bool DevicesListScan::entryMatches()
{
    bool matched = false;
    if (!m_tooLong) {
        if (m_entry.empty()) {
            matched = true;
        } else if (m_ascii) {
            matched = std::string_view(m_rendererUtf8.constData(), std::size_t(m_rendererUtf8.size())).find(m_entry)
                      != std::string_view::npos;
        } else {
            const QString entry = QString::fromUtf8(m_entry.data(), int(m_entry.size()));
            matched = m_renderer.indexOf(entry, 0, Qt::CaseSensitive) != -1;
        }
    }
    if (matched) {
        m_matchedLine = m_line;
        m_matchedEntry = QString::fromUtf8(m_entry.data(), int(m_entry.size()));
    }
    m_entry.clear();
    m_spacePending = false;
    m_ascii = true;
    m_tooLong = false;
    return matched;
}

} // namespace Zephra::App
