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

/// The exported interface of OpenglSwitcherAPI and the host services it takes.
namespace Zephra::App {

class ISettingsManager;
class ICustomizationManager;
class ILinksManager;

/// How strict the start-up check is; the host chooses it for each call of InitializeOpengl().
enum class InitializationStrategy : std::int32_t {
    /// Warns about an outdated driver or an unsupported version and lets the host go on.
    Tolerant = 0,
    /// Also fetches the problem device list and offers the software implementation for every failure.
    Strict = 1,
};

/// The outcome of InitializeOpengl(); the host acts on it, usually by switching and restarting.
enum class OpenglStatus : std::int32_t {
    /// OpenGL is good enough, or the user chose to go on.
    Ok = 0,
    /// OpenGL is not good enough and no switch was requested.
    Failed = 1,
    /// The user asked for the software implementation: create a switcher and switch.
    SwitchRequested = 2,
    /// As SwitchRequested, and the software module in place is damaged: pass reason 3 to the switch.
    SwitchRequestedDamagedModule = 3,
    /// As SwitchRequested, because the graphics device is on the problem device list.
    SwitchRequestedProblemDevice = 4,
};

/// An OpenGL implementation: the one the process runs on, or the one requested for the next start.
enum class OpenglImplementation : std::int32_t {
    /// None requested, or not known.
    None = 0,
    /// The software implementation, the "opengl32.dll" next to the executable.
    Software = 1,
    /// The system's own OpenGL library.
    System = 2,
};

/// The form of the report that CollectOpenglDiagnostics() returns.
enum class DiagnosticsFormat : std::int32_t {
    /// Lines of "name: value", for a support mail.
    PlainText = 0,
    /// One JSON object, for a tool.
    Json = 1,
};

static_assert(sizeof(InitializationStrategy) == 4, "the strategy crosses the library boundary as 32 bits");
static_assert(sizeof(OpenglStatus) == 4, "the status crosses the library boundary as 32 bits");
static_assert(sizeof(OpenglImplementation) == 4, "the implementation crosses the library boundary as 32 bits");

/// Checks whether this machine's OpenGL is good enough, tells the user when it is not and may
/// request the switch to the software implementation.
///
/// A host calls it once at start-up, on the GUI thread of a running QApplication and before it
/// creates its first OpenGL widget; none of the three services may be null. The dialogs it may
/// show are modal and parented to @p parent (which may be null).
/// @return what the host does next: go on, or create a switcher and switch (see OpenglStatus).
OPENGLSWITCHERAPI_EXPORT OpenglStatus InitializeOpengl(const std::shared_ptr<ISettingsManager>& settings,
                                                       const std::shared_ptr<ICustomizationManager>& customization,
                                                       const std::shared_ptr<ILinksManager>& links,
                                                       QWidget* parent, InitializationStrategy strategy);

/// A report for support on this machine's OpenGL and the library's state: how the probe ran and what
/// it found, the current and requested implementation and which implementation files are present,
/// the failure count, the last failure reason, the problem device list, and the library's and Qt's
/// versions. Built afresh from the probe, the host's settings and the files at each call.
///
/// A host calls it when the user asks for support information, after InitializeOpengl() and on the
/// GUI thread: the current implementation is decided once per process by its first question, and
/// the probe's kept answer is reused rather than made again.
OPENGLSWITCHERAPI_EXPORT QString CollectOpenglDiagnostics(const std::shared_ptr<ISettingsManager>& settings,
                                                          DiagnosticsFormat format);

/// A reference-counted switcher, made by OpenglSwitchHelper::createSwitcher() and held by
/// boost::intrusive_ptr; the last release deletes it.
class OPENGLSWITCHERAPI_EXPORT IOpenglSwitcher : public virtual IRefCountable
{
public:
    /// Made only by the library.
    IOpenglSwitcher() = default;
    /// Copies nothing but the interface.
    IOpenglSwitcher(const IOpenglSwitcher&) = default;
    /// Assigns nothing but the interface; the reference count stays the object's own.
    IOpenglSwitcher& operator=(const IOpenglSwitcher& other)
    {
        IRefCountable::operator=(other);
        return *this;
    }

    /// Performs one switch attempt to the requested implementation (OpenglSwitchHelper::requestImplementationSwitch()).
    ///
    /// A host calls it after InitializeOpengl() requested a switch, or when the user changes the
    /// implementation in the host's preferences; on the GUI thread. It may confirm the restart with
    /// the user, download and verify the software module with a progress dialog, and then runs the
    /// switcher program and waits for it. The outcome is reported to @p tracker as "OGL_SWITCH_RESULT".
    /// @param appCheck asked last, just before the switcher program starts; false stops the switch. May be empty.
    /// @param confirmed 0 makes the switcher ask the user to confirm the restart; any other value
    ///        means the user has agreed already.
    /// @param reason 3 marks the software module in place as damaged, so a fresh one is fetched.
    /// @param tracker the host's usage tracker; may be null.
    /// @return true when the switcher program ran (or there was nothing to do): the host restarts,
    ///         and the change takes effect at the next start. False on every failure.
    virtual bool switchImplementation(const std::function<bool()>& appCheck, int confirmed, int reason,
                                      const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker) = 0;

protected:
    /// Deleted by the last release, never directly.
    virtual ~IOpenglSwitcher() = default;
};

/// Which OpenGL implementation the process runs on, which one is requested, and which of the
/// implementation files lie next to the executable; and the factory of switchers. All functions
/// are static and run on the GUI thread.
class OPENGLSWITCHERAPI_EXPORT OpenglSwitchHelper
{
public:
    // Declaring the assignments, which are exported, would delete the implicit copy constructor
    // and the default constructor; both stay, as the class has no data.
    /// The class has no data; there is nothing to construct.
    OpenglSwitchHelper() = default;
    /// Copies nothing.
    OpenglSwitchHelper(const OpenglSwitchHelper&) = default;
    /// Assigns nothing.
    OpenglSwitchHelper& operator=(const OpenglSwitchHelper&) = default;
    /// Assigns nothing.
    OpenglSwitchHelper& operator=(OpenglSwitchHelper&&) = default;

    /// The implementation this process runs on, decided by the first call and kept for the life of
    /// the process. A host calls it to show the implementation in its preferences or to choose
    /// what to request.
    static OpenglImplementation currentImplementation();
    /// Requests @p implementation for the next switch; OpenglImplementation::None withdraws a
    /// request. A host calls it before IOpenglSwitcher::switchImplementation() when the user picks
    /// an implementation; InitializeOpengl() calls it itself when the user accepts the switch.
    static void requestImplementationSwitch(OpenglImplementation implementation);
    /// The implementation requested for the next switch; None after a failed switch.
    static OpenglImplementation requestedImplementation();
    /// True when "opengl32.dll", the software implementation in use or about to be, lies next to
    /// the executable. A host calls it to tell the user whether a switch back is possible.
    static bool softwareImplementationExist();
    /// True when "opengl32software.dll", a software implementation put aside by an earlier switch
    /// back to the system's OpenGL, lies next to the executable: a switch to it needs no download.
    static bool downloadedSoftwareImplementationExist();
    /// Makes a switcher whose dialogs are parented to @p parent (which may be null). A host calls
    /// it when it is about to switch, and keeps the result while the switch runs.
    static boost::intrusive_ptr<IOpenglSwitcher> createSwitcher(QWidget* parent);
};

static_assert(std::is_copy_constructible_v<OpenglSwitchHelper> && std::is_copy_assignable_v<OpenglSwitchHelper>
                  && std::is_move_assignable_v<OpenglSwitchHelper>,
              "OpenglSwitchHelper keeps the special members of a class without data");

} // namespace Zephra::App
