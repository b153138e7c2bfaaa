#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <vector>

namespace Zephra::App {

// Looks for an entry of the problem device list in the renderer name while the list's bytes go by,
// in blocks of any size, so that a list is decided without being held or split into strings.
// The entries are the list's lines as QIODevice::readLine() splits them, each simplified as
// QByteArray::simplified() does and decoded from UTF-8; one matches when
// renderer.indexOf(entry, 0, Qt::CaseSensitive) finds it. A line that is empty after simplification
// is an empty entry, which every renderer name contains.
class DevicesListScan
{
public:
    explicit DevicesListScan(const QString& renderer);

    // Takes the next bytes of the list; false once an entry has matched and the rest is not needed.
    bool feed(const char* data, qint64 size);
    // Ends the list, whose last line may lack its line end; true when an entry matched.
    bool finish();

    // The entry that matched, simplified and decoded, and its line, counted from 1; 0 before a match.
    QString matchedEntry() const { return m_matchedEntry; }
    int matchedLine() const { return m_matchedLine; }

private:
    // Whether one whole line, without its line end, lists the renderer.
    bool lineMatches(const char* begin, const char* end);
    // Adds bytes of a line to m_entry, simplified as they go, for a line split between two blocks
    // and for the few lines the fast comparison cannot decide.
    void appendSimplified(const char* begin, const char* end);
    // Decides the entry gathered in m_entry, then clears it for the next line.
    bool entryMatches();

    QString m_renderer;
    QByteArray m_rendererUtf8;
    // Where each ASCII byte occurs in the renderer's UTF-8: where an entry starting with it could match.
    std::array<std::vector<std::size_t>, 128> m_positionsOf;
    // An entry longer than this, in bytes, decodes to more UTF-16 units than the renderer name has.
    std::size_t m_longestMatchable;
    std::string m_entry;  // the current line, simplified so far
    bool m_inLine = false;  // a line split between blocks has begun
    bool m_spacePending = false;
    bool m_ascii = true;
    bool m_tooLong = false;
    bool m_matched = false;
    int m_line = 0;  // the line being read
    int m_matchedLine = 0;
    QString m_matchedEntry;
};

} // namespace Zephra::App
