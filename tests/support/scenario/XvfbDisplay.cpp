/*
 * Supplies an X display: elsewhere than on Windows by running an Xvfb process for the object's
 * lifetime, on Windows by taking over DISPLAY. The constructor reports failure through m_error and
 * leaves m_display empty, so callers check isRunning() before using display().
 */
#include "XvfbDisplay.h"

#include <QElapsedTimer>

namespace OsaTest {

XvfbDisplay::XvfbDisplay()
{
#ifdef _WIN32
    // A Windows process cannot start the X server Wine draws on; the suite starts one for the run.
    m_display = qEnvironmentVariable("DISPLAY");
    if (m_display.isEmpty())
        m_error = QStringLiteral("DISPLAY is not set: the Windows suite runs on the display it was given");
    return;
#endif
    m_process.setProgram(QStringLiteral("Xvfb"));
    m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
    // Keeps the server's messages out of standard output, which must hold only the display number.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return;
    }
    QByteArray output;
    QElapsedTimer elapsed;
    elapsed.start();
    // The number is complete only at its newline: a lone "1" may be the start of "12". Waiting
    // also ends after about 15 seconds or when the server exits.
    while (!output.contains('\n') && elapsed.elapsed() < 15000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(500);
        output += m_process.readAllStandardOutput();
    }
    const QByteArray number = output.trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first, then kills after three seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

} // namespace OsaTest
