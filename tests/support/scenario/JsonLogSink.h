#pragma once

#include <glog/logging.h>

namespace OsaScenario {

// Reports every glog record as a "log" line: full source name, line, severity and text.
class JsonLogSink : public google::LogSink
{
public:
    using google::LogSink::send;
    void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
              const google::LogMessageTime& time, const char* message, size_t messageLength) override;
};

} // namespace OsaScenario
