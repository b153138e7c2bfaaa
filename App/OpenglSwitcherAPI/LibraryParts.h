#pragma once

#include "DevicesListValidators.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace Zephra::App {

class IOpenglSwitcher;

// One fetch of the problem device list as the part runs it, on a thread of the caller's.
struct DevicesListFetch
{
    qint64 cap = 0;  // an answer over this many bytes is refused as it streams
    // Handed the reply's cancel (callable from any thread; it only posts the cancel and returns) once
    // the request is out, and an empty function before the reply goes; true when the fetch was
    // cancelled already.
    std::function<bool(std::function<void()>)> setCancel;
    // Those of the cached list, sent as If-None-Match and If-Modified-Since; empty: a plain request.
    DevicesListValidators conditions;

    // What came of it, written by the part's thread before it returns.
    QByteArray body;        // the list; empty unless the answer was a whole 200 answer within the cap
    bool overCap = false;
    bool cancelled = false; // the reply was cancelled through setCancel's function
    QString failure;        // why there is no list, for the log; empty with a list, over the cap or cancelled
    DevicesListValidators validators;  // those of a 200 answer, to be kept with the list
    bool notModified = false;          // a 304 answer to the conditions: the cached list still holds
};

// The library's two parts that a start needs only when it fetches or switches, each a library of
// its own beside this one, loaded the first time it is wanted: the device list fetch with the
// network stack, and the switcher with its download, zip reader, digest code and launch. A start
// that does neither loads none of them. Each of their shared objects would otherwise lengthen
// every later symbol lookup in the process, the GL driver's tens of thousands included, and a
// strict start's fetch, loading its part while the probe loads the GL driver, holds up the probe
// for as long as its own loading takes: the fetch's part therefore leaves the switch's weight out.
struct ListFetchPart
{
    int revision;         // kPartRevision of the library that built it
    const char* version;  // the version of the library that built it
    // Sends the list request and runs its fetch on the calling thread until it ends.
    void (*fetchDevicesList)(DevicesListFetch& fetch);
    const QString& (*devicesListUrl)();
};

struct SwitchingPart
{
    int revision;         // kPartRevision of the library that built it
    const char* version;  // the version of the library that built it
    IOpenglSwitcher* (*createSwitcher)(QWidget* parent);
    QString (*downloadedModulePath)();  // empty when there is no private download folder
};

// Raised whenever a table above changes. A part is taken only with this revision and the library's
// own version: one left over from another build is refused.
constexpr int kPartRevision = 2;

// Each part, loaded on the first call and kept; null when it cannot be had, with the reason in
// *failure (each call tries again, so a part put in place later is found). Safe from any thread.
const ListFetchPart* listFetchPart(QString* failure);
const SwitchingPart* switchingPart(QString* failure);

} // namespace Zephra::App

// The parts' entry points, one in each and the one name each exports.
#if defined(_WIN32)
#define OSA_PART_ENTRY extern "C" __declspec(dllexport)
#else
#define OSA_PART_ENTRY extern "C" __attribute__((visibility("default")))
#endif
OSA_PART_ENTRY const Zephra::App::ListFetchPart* osaListFetchPart();
OSA_PART_ENTRY const Zephra::App::SwitchingPart* osaSwitchingPart();
