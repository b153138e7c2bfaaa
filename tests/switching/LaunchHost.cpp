// Runs the switcher object's launch step alone, with its fields set from the command line, and
// prints what happened as JSON lines: "event", "log", "launch" (result and modulePath afterwards).
// Options: --request N, --module-path P, --bad-module, --ignore-sigchld, --not-writable.
#include "SwitchTestSupport.h"

#include <FileSystemAccess.h>

#include <glog/logging.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>

namespace {

void emitLine(const QJsonObject& line)
{
    // Compact form keeps each object on one line, which the reader relies on when it splits the
    // output. The flush hands the line over at once, so it is not lost if the process ends
    // abruptly later.
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    std::fflush(stdout);
}

class PrintingSink : public google::LogSink
{
public:
    using google::LogSink::send;
    void send(google::LogSeverity severity, const char* fullFilename, const char*, int line,
              const google::LogMessageTime&, const char* message, size_t messageLength) override
    {
        // The message need not end in a null character, so its length is passed on explicitly.
        emitLine({{"type", "log"},
                  {"file", QString::fromUtf8(fullFilename)},
                  {"line", line},
                  {"severity", QString::fromLatin1(google::GetLogSeverityName(severity))},
                  {"text", QString::fromUtf8(message, static_cast<int>(messageLength))}});
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Logging goes to stderr, which leaves stdout to the JSON lines.
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    PrintingSink sink;
    google::AddLogSink(&sink);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Yields an empty string when the option is absent or is the last argument. An absent
    // --request therefore becomes 0 through toInt.
    auto option = [&args](const char* name) {
        const int at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    if (args.contains(QStringLiteral("--not-writable")))
        Zephra::Util::SetCanCreateFileInOverride(0);
#ifndef _WIN32
    if (args.contains(QStringLiteral("--ignore-sigchld")))
        std::signal(SIGCHLD, SIG_IGN);
#endif

    using namespace Zephra::App;
    // The cast accepts any integer, so a test can request a value outside the enumeration, such as
    // 7.
    OpenglSwitchHelper::requestImplementationSwitch(static_cast<OpenglImplementation>(option("--request").toInt()));
    auto switcher = OpenglSwitchHelper::createSwitcher(nullptr);
    OpenglSwitcherImplTestAccess access(switcher);
    boost::intrusive_ptr<OsaTest::RecordingTracker> tracker(new OsaTest::RecordingTracker);
    // Events are printed as they happen and so keep their order relative to the log lines.
    tracker->onEvent = [](const std::string& result) { emitLine({{"type", "event"}, {"result", QString::fromStdString(result)}}); };
    access.setTracker(tracker);
    access.modulePath() = option("--module-path");
    access.badModule() = args.contains(QStringLiteral("--bad-module"));

    const bool result = access.launchSwitcher();
    // Printed before the switcher is released, so it shows the path as the launch step left it.
    emitLine({{"type", "launch"}, {"result", result}, {"modulePath", access.modulePath()}});
    switcher.reset();
    // The sink lives on the stack and must be unregistered before main returns. Removing it after
    // the switcher's release lets messages logged during that release still be printed.
    google::RemoveLogSink(&sink);
    google::ShutdownGoogleLogging();
    return 0;
}
