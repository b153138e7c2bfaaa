#pragma once

#include "IApplicationTracker.h"

#include <boost/intrusive_ptr.hpp>

namespace Zephra::Tracking {

// A tracker that forwards to another one, which may be swapped or absent.
class IApplicationTrackerWrapper : public virtual IApplicationTracker
{
public:
    virtual bool SetTracker(boost::intrusive_ptr<IApplicationTracker> tracker) = 0;
    virtual boost::intrusive_ptr<IApplicationTracker> GetTracker() const = 0;
};

} // namespace Zephra::Tracking
