#pragma once

#include <OpenglSwitcherAPI/HostServices.h>

// The sample host's link table; id 73 is the guide for updating the graphics driver.
class SampleLinks : public Zephra::App::LinksService
{
public:
    SampleLinks()
        : LinksService({{Zephra::App::DriverUpdateGuideLinkId,
                         QStringLiteral("https://support.zephra.example/kb/update-graphics-driver")}})
    {
    }
};
