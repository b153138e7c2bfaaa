#pragma once

#include <QByteArray>
#include <QString>

#include <string>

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

private:
    void endLine();

    QString m_renderer;
    QByteArray m_rendererUtf8;
    // An entry longer than this, in bytes, decodes to more UTF-16 units than the renderer name has.
    std::size_t m_longestMatchable;
    std::string m_entry;  // the current line, simplified so far
    bool m_inLine = false;
    bool m_spacePending = false;
    bool m_ascii = true;
    bool m_tooLong = false;
    bool m_matched = false;
};

} // namespace Zephra::App
