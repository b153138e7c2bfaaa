/*
 * Passes tracking calls on to a replaceable inner tracker and drops them while there is none;
 * dropped calls are not replayed once a tracker is set. The object counts its own references and
 * deletes itself when the last one is released.
 */
#include "ApplicationTrackerWrapperDefault.h"

namespace Zephra::Tracking {

ApplicationTrackerWrapperDefault::ApplicationTrackerWrapperDefault() = default;
ApplicationTrackerWrapperDefault::~ApplicationTrackerWrapperDefault() = default;

unsigned int ApplicationTrackerWrapperDefault::AddRef() const
{
    return m_refCount.AddRefImpl();
}

unsigned int ApplicationTrackerWrapperDefault::GetRefCount() const
{
    return m_refCount.GetRefCountImpl();
}

unsigned int ApplicationTrackerWrapperDefault::Release() const
{
    // The count is copied out first because no member may be read after delete this.
    const unsigned int count = m_refCount.ReleaseImpl();
    if (count == 0)
        delete this;
    return count;
}

void ApplicationTrackerWrapperDefault::StartSession()
{
    if (m_tracker)
        m_tracker->StartSession();
}

void ApplicationTrackerWrapperDefault::EndSession()
{
    if (m_tracker)
        m_tracker->EndSession();
}

void ApplicationTrackerWrapperDefault::SetUserProperty(const std::string& name, const std::string& value)
{
    if (m_tracker)
        m_tracker->SetUserProperty(name, value);
}

void ApplicationTrackerWrapperDefault::TrackScreen(const std::string& screenName)
{
    if (m_tracker)
        m_tracker->TrackScreen(screenName);
}

void ApplicationTrackerWrapperDefault::TrackEvent(const std::string& eventName,
                                                  const std::map<std::string, std::string>& parameters)
{
    if (m_tracker)
        m_tracker->TrackEvent(eventName, parameters);
}

bool ApplicationTrackerWrapperDefault::SetTracker(boost::intrusive_ptr<IApplicationTracker> tracker)
{
    // Gives up the reference to the tracker held before; null is accepted and turns forwarding
    // off.
    m_tracker = std::move(tracker);
    return true;
}

boost::intrusive_ptr<IApplicationTracker> ApplicationTrackerWrapperDefault::GetTracker() const
{
    // The caller gets a reference of its own, which stays valid after a later SetTracker().
    return m_tracker;
}

} // namespace Zephra::Tracking
