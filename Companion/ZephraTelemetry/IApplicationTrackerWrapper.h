#pragma once

#include "IApplicationTracker.h"

#include <boost/intrusive_ptr.hpp>

namespace Zephra::Tracking {

/// A tracker that forwards to another one, which may be swapped or absent; a host hands it out
/// where the real tracker is made later.
class IApplicationTrackerWrapper : public virtual IApplicationTracker
{
public:
    /// Makes @p tracker (may be null) the one that calls are forwarded to; true when it was taken.
    virtual bool SetTracker(boost::intrusive_ptr<IApplicationTracker> tracker) = 0;
    /// The tracker that calls are forwarded to; null while there is none.
    virtual boost::intrusive_ptr<IApplicationTracker> GetTracker() const = 0;
};

} // namespace Zephra::Tracking
