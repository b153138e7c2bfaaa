/*
 * Writes each record twice: to stderr first, then to the log file if open has obtained one. Until
 * then, or when the folder gives no file, write still reaches stderr.
 */
#include "SwitcherLog.h"

#include "platform/Names.h"

#include <cstdio>
#include <ctime>

namespace OpenglSwitcher {

namespace {

constexpr std::int64_t kLogLimitBytes = 64 * 1024;

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

SwitcherLog::~SwitcherLog()
{
    if (m_file)
        std::fclose(static_cast<std::FILE*>(m_file));
}

void SwitcherLog::open(Folder& folder)
{
    // A second call keeps the file already held, so the handle is not leaked.
    if (!m_file)
        m_file = folder.openLog(fromUtf8(Zephra::App::Names::SwitcherLog), kLogLimitBytes);
}

void SwitcherLog::write(const std::string& text)
{
    const std::string line = timestamp() + " [" + std::to_string(currentProcessId()) + "] " + text + "\n";
    std::fputs(line.c_str(), stderr);
    if (m_file) {
        std::fputs(line.c_str(), static_cast<std::FILE*>(m_file));
        // Flushed per record, so that a process ending abruptly with std::_Exit loses nothing
        // already written.
        std::fflush(static_cast<std::FILE*>(m_file));
    }
}

} // namespace OpenglSwitcher
