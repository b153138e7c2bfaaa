#pragma once

#include "IRefCountable.h"

#include <map>
#include <string>

/// Usage tracking of the maker's hosts.
namespace Zephra::Tracking {

/// A host's usage tracker, reference-counted. The host implements it and passes it to
/// Zephra::App::IOpenglSwitcher::switchImplementation(); the library calls only TrackEvent(), the
/// fifth of its own operations, with "OGL_SWITCH_RESULT".
class IApplicationTracker : public virtual IRefCountable
{
public:
    /// Starts a usage session. Not called by the library.
    virtual void StartSession() = 0;
    /// Ends the usage session. Not called by the library.
    virtual void EndSession() = 0;
    /// Records a property of the user. Not called by the library.
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    /// Records that a screen was shown. Not called by the library.
    virtual void TrackScreen(const std::string& screenName) = 0;
    /// Records the event @p eventName with its parameters. A switch reports its outcome here once
    /// per step that decides it: "OGL_SWITCH_RESULT" with "RESULT", for example "SWITCH_SUCCEEDED".
    virtual void TrackEvent(const std::string& eventName,
                            const std::map<std::string, std::string>& parameters) = 0;
};

} // namespace Zephra::Tracking
