#pragma once

#include <QString>

namespace Zephra::App {

/// The host's table of web links, addressed by link identifiers; the base of ILinksManager.
class ILinksProvider
{
public:
    /// Destroyed by the host that owns it.
    virtual ~ILinksProvider() = default;
    /// True when the host has an address for @p linkId. Not called by the library.
    virtual bool hasLink(int linkId) const = 0;
    /// The web address of @p linkId. The library asks for DriverUpdateGuideLinkId each time an error
    /// dialog is shown and uses the answer unchanged as the driver link's target.
    virtual QString getLink(int linkId) const = 0;
};

/// The links service the host implements and hands to InitializeOpengl(); its operations all come
/// from the virtual base ILinksProvider.
class ILinksManager : public virtual ILinksProvider
{
};

/// The identifier of the graphics driver update guide ("DRIVER_UPDATE_GUIDE_URL_other"), the one
/// link the library asks for.
constexpr int DriverUpdateGuideLinkId = 73;

} // namespace Zephra::App
