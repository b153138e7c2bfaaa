#pragma once

#include "platform/Names.h"

#include <QString>

#include <string>

namespace Zephra::Ogl {

// A small file in the user's data folder that stands while an in-process probe creates its context.
// It names its writer (process id and start time) and when it was raised. A start that finds it,
// written by a process that has ended, knows that an earlier start died inside the probe; one whose
// writer still runs but has stood longer than a probe may take knows of a hang. That start and the
// later ones probe in a child process instead, and the file stays as their record, with the driver
// the first child reported, until a child reports another driver. A marker of a running process
// within that time is another instance probing right now, not a crash.
class ProbeMarker
{
public:
    static constexpr const char* FileName = Zephra::App::Names::ProbeMarker;

    ProbeMarker();  // in QStandardPaths::AppLocalDataLocation of the running application
    explicit ProbeMarker(const QString& path);

    QString path() const { return m_path; }
    bool exists() const;   // a regular file stands under the name
    bool planted() const;  // something else does (a FIFO, a link, a folder): it is ignored

    // Around an in-process probe: one small write before the context, one unlink after it. Only a
    // marker this process wrote is lowered. raise() gives the system's reason when the marker could
    // not be written (a full or read-only data folder), empty once it stands.
    std::string raise() const;
    void lower() const;

    // True when the marker was raised by another process that still runs, less than limitMs ago.
    bool raisedByRunningProbe(unsigned long limitMs) const;

    struct Driver
    {
        std::string renderer;
        std::string version;
        bool known() const { return !renderer.empty() && !version.empty(); }
        bool operator==(const Driver& other) const { return renderer == other.renderer && version == other.version; }
    };
    Driver recordedDriver() const;
    // Keeps the driver a child reported; a marker that is gone meanwhile is not brought back.
    void recordDriver(const Driver& driver) const;

private:
    QString m_path;
};

} // namespace Zephra::Ogl
