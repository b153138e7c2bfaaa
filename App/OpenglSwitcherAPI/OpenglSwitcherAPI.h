#pragma once

#include "OpenglSwitcherAPIExport.h"

#include "IRefCountable.h"
#include "IApplicationTracker.h"

#include <boost/intrusive_ptr.hpp>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

class QWidget;

namespace Zephra::App {

class ISettingsManager;
class ICustomizationManager;
class ILinksManager;

enum class InitializationStrategy : std::int32_t { Tolerant = 0, Strict = 1 };

enum class OpenglStatus : std::int32_t {
    Ok = 0,
    Failed = 1,
    SwitchRequested = 2,
    SwitchRequestedDamagedModule = 3,
    SwitchRequestedProblemDevice = 4,
};

enum class OpenglImplementation : std::int32_t { None = 0, Software = 1, System = 2 };

enum class DiagnosticsFormat : std::int32_t { PlainText = 0, Json = 1 };

static_assert(sizeof(InitializationStrategy) == 4, "the strategy crosses the library boundary as 32 bits");
static_assert(sizeof(OpenglStatus) == 4, "the status crosses the library boundary as 32 bits");
static_assert(sizeof(OpenglImplementation) == 4, "the implementation crosses the library boundary as 32 bits");

// Checks whether this machine's OpenGL is good enough, tells the user when it is not and may
// request the switch to the software implementation. Call it on the GUI thread of a running
// QApplication; none of the three services may be null.
OPENGLSWITCHERAPI_EXPORT OpenglStatus InitializeOpengl(const std::shared_ptr<ISettingsManager>& settings,
                                                       const std::shared_ptr<ICustomizationManager>& customization,
                                                       const std::shared_ptr<ILinksManager>& links,
                                                       QWidget* parent, InitializationStrategy strategy);

// A report for support on this machine's OpenGL and the library's state: how the probe ran and what
// it found, the current and requested implementation and which implementation files are present,
// the failure count, the last failure reason, the problem device list, and the library's and Qt's
// versions. Built afresh from the probe, the host's settings and the files at each call. Call it
// after InitializeOpengl, on the GUI thread: the current implementation is decided once per
// process by its first question, and the probe's kept answer is reused rather than made again.
OPENGLSWITCHERAPI_EXPORT QString CollectOpenglDiagnostics(const std::shared_ptr<ISettingsManager>& settings,
                                                          DiagnosticsFormat format);

// A reference-counted switcher; one call of switchImplementation performs one switch attempt to the
// requested implementation. appCheck (may be empty) is asked last, just before the switcher program
// starts; confirmed 0 makes the switcher ask the user to confirm the restart, any other value means
// the user already agreed; reason 3 marks the software module in place as faulty; tracker may be null.
// True when the switcher program ran (or had nothing to do): the change takes effect at the next start.
class OPENGLSWITCHERAPI_EXPORT IOpenglSwitcher : public virtual IRefCountable
{
public:
    IOpenglSwitcher() = default;
    IOpenglSwitcher(const IOpenglSwitcher&) = default;
    IOpenglSwitcher& operator=(const IOpenglSwitcher& other)
    {
        IRefCountable::operator=(other);
        return *this;
    }

    virtual bool switchImplementation(const std::function<bool()>& appCheck, int confirmed, int reason,
                                      const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker) = 0;

protected:
    virtual ~IOpenglSwitcher() = default;
};

// Which OpenGL implementation the process runs on, which one is requested, and which of the
// implementation files lie next to the executable.
class OPENGLSWITCHERAPI_EXPORT OpenglSwitchHelper
{
public:
    // Declaring the assignments, which are exported, would delete the implicit copy constructor
    // and the default constructor; both stay, as the class has no data.
    OpenglSwitchHelper() = default;
    OpenglSwitchHelper(const OpenglSwitchHelper&) = default;
    OpenglSwitchHelper& operator=(const OpenglSwitchHelper&) = default;
    OpenglSwitchHelper& operator=(OpenglSwitchHelper&&) = default;

    static OpenglImplementation currentImplementation();
    static void requestImplementationSwitch(OpenglImplementation implementation);
    static OpenglImplementation requestedImplementation();
    static bool softwareImplementationExist();
    static bool downloadedSoftwareImplementationExist();
    static boost::intrusive_ptr<IOpenglSwitcher> createSwitcher(QWidget* parent);
};

static_assert(std::is_copy_constructible_v<OpenglSwitchHelper> && std::is_copy_assignable_v<OpenglSwitchHelper>
                  && std::is_move_assignable_v<OpenglSwitchHelper>,
              "OpenglSwitchHelper keeps the special members of a class without data");

} // namespace Zephra::App
