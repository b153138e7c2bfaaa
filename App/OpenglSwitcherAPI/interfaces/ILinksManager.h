#pragma once

#include <QString>

namespace Zephra::App {

// The host's table of web links, addressed by link identifiers.
class ILinksProvider
{
public:
    virtual ~ILinksProvider() = default;
    virtual bool hasLink(int linkId) const = 0;
    virtual QString getLink(int linkId) const = 0;
};

// The service handed to the start-up check; its operations all come from the virtual base.
class ILinksManager : public virtual ILinksProvider
{
};

// The identifier of the graphics driver update guide ("DRIVER_UPDATE_GUIDE_URL_other").
constexpr int DriverUpdateGuideLinkId = 73;

} // namespace Zephra::App
