#include "OpenglSwitcherAPI.h"

#include "LibraryParts.h"
#include "SwitchLog.h"
#include "SwitchResult.h"

#include <ApplicationTrackerWrapperDefault.h>
#include <RefCountImpl.h>

#include <glog/logging.h>

#include <map>

namespace Zephra::App {

namespace {

// The switcher of an installation whose switching part is missing or unusable: every attempt
// fails as a switch that cannot run, and says why.
class UnavailableSwitcher : public IOpenglSwitcher
{
public:
    explicit UnavailableSwitcher(QString reason) : m_reason(std::move(reason)) {}

    unsigned int AddRef() const override { return m_refCount.AddRefImpl(); }
    unsigned int GetRefCount() const override { return m_refCount.GetRefCountImpl(); }
    unsigned int Release() const override
    {
        const unsigned int count = m_refCount.ReleaseImpl();
        if (count == 0)
            delete this;
        return count;
    }

    bool switchImplementation(const std::function<bool()>&, int, int,
                              const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker) override
    {
        const OpenglImplementation requested = OpenglSwitchHelper::requestedImplementation();
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::None);
        // Nothing to do is no failure, as with a switcher that can run.
        if (OpenglSwitchHelper::currentImplementation() == requested)
            return false;
        google::LogMessage(kSwitchLogSource, 470, google::GLOG_ERROR).stream()
            << "Cannot switch the OpenGL implementation: " << m_reason.toStdString();
        const boost::intrusive_ptr<Tracking::IApplicationTrackerWrapper> wrapper(
            new Tracking::ApplicationTrackerWrapperDefault());
        wrapper->SetTracker(tracker);
        wrapper->TrackEvent(OpenglSwitchResult::EventName,
                            std::map<std::string, std::string>{{OpenglSwitchResult::ResultKey,
                                                                OpenglSwitchResult::CannotRunSwitcher}});
        return false;
    }

private:
    ~UnavailableSwitcher() override = default;

    RefCountImpl m_refCount;
    QString m_reason;
};

} // namespace

boost::intrusive_ptr<IOpenglSwitcher> OpenglSwitchHelper::createSwitcher(QWidget* parent)
{
    QString failure;
    if (const SwitchingPart* part = switchingPart(&failure))
        return boost::intrusive_ptr<IOpenglSwitcher>(part->createSwitcher(parent), true);
    return boost::intrusive_ptr<IOpenglSwitcher>(new UnavailableSwitcher(failure), true);
}

} // namespace Zephra::App
