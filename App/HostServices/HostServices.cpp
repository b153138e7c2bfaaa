/*
 * Answers questions about the host application and passes its tracking events on. The identity
 * texts are read from QCoreApplication as UTF-8, while the icon path, the support contact and the
 * link table are moved in at construction. Tracking goes through an adapter that counts its own
 * references, deletes itself at the last release and hands each event to the callback it was made
 * with.
 */
#include <OpenglSwitcherAPI/HostServices.h>

#include <QCoreApplication>

#include <utility>

namespace Zephra::App {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

CustomizationService::CustomizationService(std::string windowIconPath, std::string supportContact)
    : m_windowIconPath(std::move(windowIconPath))
    , m_supportContact(std::move(supportContact))
{
}

// Asked at each call, so that names the host sets after making the service are the ones given.
std::string CustomizationService::applicationName() const
{
    return utf8(QCoreApplication::applicationName());
}

std::string CustomizationService::applicationDisplayName() const
{
    // The plain application name serves here too; a display name set separately on the Qt
    // application object is not consulted.
    return applicationName();
}

std::string CustomizationService::organizationName() const
{
    return utf8(QCoreApplication::organizationName());
}

std::string CustomizationService::organizationDomain() const
{
    return utf8(QCoreApplication::organizationDomain());
}

std::string CustomizationService::productVersion() const
{
    return utf8(QCoreApplication::applicationVersion());
}

LinksService::LinksService(std::map<int, QString> links)
    : m_links(std::move(links))
{
}

bool LinksService::hasLink(int linkId) const
{
    return m_links.count(linkId) != 0;
}

QString LinksService::getLink(int linkId) const
{
    const auto found = m_links.find(linkId);
    // An unknown id gives a null QString rather than an error, so hasLink is what tells a missing
    // link from one stored with an empty text.
    return found == m_links.end() ? QString() : found->second;
}

boost::intrusive_ptr<Tracking::IApplicationTracker> TrackerAdapter::create(EventHandler onEvent)
{
    // The intrusive_ptr takes a reference of its own on the new object, so the caller owns the
    // adapter through the returned pointer alone.
    return boost::intrusive_ptr<Tracking::IApplicationTracker>(new TrackerAdapter(std::move(onEvent)));
}

TrackerAdapter::TrackerAdapter(EventHandler onEvent)
    : m_onEvent(std::move(onEvent))
{
}

unsigned int TrackerAdapter::AddRef() const
{
    return m_refCount.AddRefImpl();
}

unsigned int TrackerAdapter::GetRefCount() const
{
    return m_refCount.GetRefCountImpl();
}

unsigned int TrackerAdapter::Release() const
{
    // The count is kept in a local because no member may be touched once the object has deleted
    // itself.
    const unsigned int count = m_refCount.ReleaseImpl();
    if (count == 0)
        delete this;
    return count;
}

void TrackerAdapter::TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters)
{
    // Calling an empty std::function would throw, so without a handler the event is dropped.
    if (m_onEvent)
        m_onEvent(eventName, parameters);
}

} // namespace Zephra::App
