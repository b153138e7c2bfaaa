/*
 * Gives test trackers a working reference count and empty handlers, so that a subclass overrides
 * just the events it cares about. Release() deletes the object when the count reaches zero, so it
 * must live on the heap.
 */
#pragma once

#include <IApplicationTracker.h>
#include <RefCountImpl.h>

namespace OsaTest {

// A reference-counted tracker that ignores everything; test trackers override TrackEvent.
class TrackerBase : public Zephra::Tracking::IApplicationTracker
{
public:
    unsigned int AddRef() const override { return m_count.AddRefImpl(); }
    unsigned int GetRefCount() const override { return m_count.GetRefCountImpl(); }
    unsigned int Release() const override
    {
        // Kept in a local, because m_count is gone after the delete.
        const unsigned int count = m_count.ReleaseImpl();
        if (count == 0)
            delete this;
        return count;
    }
    void StartSession() override {}
    void EndSession() override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void TrackScreen(const std::string&) override {}
    void TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {}

protected:
    ~TrackerBase() override = default;

private:
    Zephra::RefCountImpl m_count;
};

} // namespace OsaTest
