#pragma once

#include "ZephraTelemetryExport.h"

#include "IApplicationTrackerWrapper.h"

#include <RefCountImpl.h>

namespace Zephra::Tracking {

/// The ready-made IApplicationTrackerWrapper: forwards every call to the tracker it holds and drops
/// it while it holds none. Made with new and held by boost::intrusive_ptr.
class ZEPHRATELEMETRY_EXPORT ApplicationTrackerWrapperDefault : public virtual IApplicationTrackerWrapper
{
public:
    /// A wrapper that holds no tracker yet.
    ApplicationTrackerWrapperDefault();

    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    void StartSession() override;
    void EndSession() override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void TrackScreen(const std::string& screenName) override;
    void TrackEvent(const std::string& eventName,
                    const std::map<std::string, std::string>& parameters) override;

    bool SetTracker(boost::intrusive_ptr<IApplicationTracker> tracker) override;
    boost::intrusive_ptr<IApplicationTracker> GetTracker() const override;

protected:
    /// Deleted by the last Release(); lets go of the tracker it holds.
    ~ApplicationTrackerWrapperDefault() override;

private:
    RefCountImpl m_refCount;
    boost::intrusive_ptr<IApplicationTracker> m_tracker;
};

} // namespace Zephra::Tracking
