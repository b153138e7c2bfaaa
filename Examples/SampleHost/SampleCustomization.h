#pragma once

#include <OpenglSwitcherAPI/HostServices.h>

// The sample host's branding: its window icon and a "mailto:" support contact, the two values the
// start-up check shows.
class SampleCustomization : public Zephra::App::CustomizationService
{
public:
    SampleCustomization()
        : CustomizationService(":/SampleHost/sample-host.xpm", "mailto:support@zephra.example")
    {
    }
};
