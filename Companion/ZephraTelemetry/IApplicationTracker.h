#pragma once

#include "IRefCountable.h"

#include <map>
#include <string>

namespace Zephra::Tracking {

// A host's usage tracker. TrackEvent is the fifth of its own operations.
class IApplicationTracker : public virtual IRefCountable
{
public:
    virtual void StartSession() = 0;
    virtual void EndSession() = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void TrackScreen(const std::string& screenName) = 0;
    virtual void TrackEvent(const std::string& eventName,
                            const std::map<std::string, std::string>& parameters) = 0;
};

} // namespace Zephra::Tracking
