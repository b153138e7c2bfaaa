#pragma once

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
    // Handed the reply's cancel (callable from any thread) once the request is out, and an empty
    // function before the reply goes; true when the fetch was cancelled already.
    std::function<bool(std::function<void()>)> setCancel;

    // What came of it, written by the part's thread before it returns.
    QByteArray body;        // the list; empty unless the answer was a whole 200 answer within the cap
    bool overCap = false;
    bool cancelled = false; // the reply was cancelled through setCancel's function
    QString failure;        // why there is no list, for the log; empty with a list, over the cap or cancelled
};

// The part of the library that only fetching and switching need: the switcher with its download,
// intake and launch, and the device list request. It is a library of its own beside this one,
// loaded the first time one of them is wanted, so that a start that does neither loads none of the
// network stack, the zip reader or the digest code. Each of their shared objects would otherwise
// lengthen every later symbol lookup in the process, the GL driver's tens of thousands included.
struct SwitchingPart
{
    int revision;  // kSwitchingPartRevision of the library that built it
    IOpenglSwitcher* (*createSwitcher)(QWidget* parent);
    // Sends the list request and runs its fetch on the calling thread until it ends.
    void (*fetchDevicesList)(DevicesListFetch& fetch);
    const QString& (*devicesListUrl)();
    QString (*downloadedModulePath)();  // empty when there is no private download folder
};

// Raised whenever the table above changes, so that a part left over from another build is refused.
constexpr int kSwitchingPartRevision = 1;

// The part, loaded on the first call and kept; null when it cannot be had, with the reason in
// *failure (each call tries again, so a part put in place later is found). Safe from any thread.
const SwitchingPart* switchingPart(QString* failure);

} // namespace Zephra::App

// The part's one entry point.
extern "C" const Zephra::App::SwitchingPart* osaSwitchingPart();
