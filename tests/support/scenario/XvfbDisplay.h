#pragma once

#include <QProcess>
#include <QString>

namespace OsaTest {

// A private Xvfb server for tests that need a real OpenGL context. Xvfb picks a free display
// number itself (-displayfd), so parallel test processes never collide.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }  // ":N"
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

} // namespace OsaTest
