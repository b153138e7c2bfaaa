#pragma once

// Every glog record the library writes, by its source unit, line and severity. Hosts filter on
// them, support reads them, and the table of docs/host-guide.md lists them (a test of the suite
// compares the two): a record's unit, line and severity do not change once released. The text is
// the caller's.

#include <glog/logging.h>

namespace Zephra::App::LogRecords {

struct Record
{
    const char* unit;
    int line;
    google::LogSeverity severity;
};

inline constexpr char kCheckUnit[] = "App/OpenglSwitcherAPI/OpenglInitializer";
inline constexpr char kSwitchUnit[] = "App/OpenglSwitcherAPI/Win/OpenglSwitchHelper";

// The start-up check.
inline constexpr Record CachedListOverCap{kCheckUnit, 61, google::GLOG_WARNING};
inline constexpr Record NoTlsForServer{kCheckUnit, 63, google::GLOG_WARNING};
inline constexpr Record NotARegularFile{kCheckUnit, 62, google::GLOG_WARNING};
inline constexpr Record ProbedInHostAfterCrash{kCheckUnit, 140, google::GLOG_WARNING};
inline constexpr Record ProbeMarkerNotRaised{kCheckUnit, 141, google::GLOG_WARNING};
inline constexpr Record DownloadedListOverCap{kCheckUnit, 203, google::GLOG_WARNING};
inline constexpr Record ListNotCached{kCheckUnit, 204, google::GLOG_WARNING};
inline constexpr Record ListFetchFailed{kCheckUnit, 205, google::GLOG_WARNING};
inline constexpr Record DeviceListed{kCheckUnit, 207, google::GLOG_WARNING};
inline constexpr Record FailureCountNotKept{kCheckUnit, 330, google::GLOG_WARNING};
inline constexpr Record CheckFailed{kCheckUnit, 336, google::GLOG_ERROR};

// The switch.
inline constexpr Record SwitcherNotFound{kSwitchUnit, 360, google::GLOG_ERROR};
inline constexpr Record SwitcherLaunched{kSwitchUnit, 415, google::GLOG_INFO};
inline constexpr Record SwitcherWaitFailed{kSwitchUnit, 422, google::GLOG_ERROR};
inline constexpr Record SwitcherFailed{kSwitchUnit, 426, google::GLOG_ERROR};
inline constexpr Record SwitcherNotLaunched{kSwitchUnit, 430, google::GLOG_INFO};
inline constexpr Record ModuleDownloadFailed{kSwitchUnit, 440, google::GLOG_ERROR};
inline constexpr Record NoTrustedDigest{kSwitchUnit, 445, google::GLOG_WARNING};
inline constexpr Record ModuleUnpackFailed{kSwitchUnit, 450, google::GLOG_ERROR};
inline constexpr Record ModuleNotTrusted{kSwitchUnit, 452, google::GLOG_ERROR};
inline constexpr Record NoConnectionForDownload{kSwitchUnit, 455, google::GLOG_ERROR};
inline constexpr Record ModuleStatementRefused{kSwitchUnit, 457, google::GLOG_ERROR};
inline constexpr Record ModuleRollbackRefused{kSwitchUnit, 458, google::GLOG_WARNING};

// Every record above, once: two records on one unit and line could not be told apart in a log.
inline constexpr Record kAll[] = {
    CachedListOverCap, NoTlsForServer, NotARegularFile, ProbedInHostAfterCrash, ProbeMarkerNotRaised,
    DownloadedListOverCap, ListNotCached, ListFetchFailed, DeviceListed, FailureCountNotKept, CheckFailed,
    SwitcherNotFound, SwitcherLaunched, SwitcherWaitFailed, SwitcherFailed, SwitcherNotLaunched,
    ModuleDownloadFailed, NoTrustedDigest, ModuleUnpackFailed, ModuleNotTrusted, NoConnectionForDownload,
    ModuleStatementRefused, ModuleRollbackRefused,
};

constexpr bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool unitsAndLinesAreUnique()
{
    for (const Record& a : kAll) {
        int seen = 0;
        for (const Record& b : kAll)
            seen += sameText(a.unit, b.unit) && a.line == b.line;
        if (seen != 1)
            return false;
    }
    return true;
}
static_assert(unitsAndLinesAreUnique(), "two log records share a unit and a line");

} // namespace Zephra::App::LogRecords

// Writes one record: OSA_LOG(LogRecords::CheckFailed) << "text";
#define OSA_LOG(record) google::LogMessage((record).unit, (record).line, (record).severity).stream()
