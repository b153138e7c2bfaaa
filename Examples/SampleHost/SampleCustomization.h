#pragma once

#include <ICustomizationManager.h>

// The sample host's branding: its window icon and a "mailto:" support contact, the two values the
// start-up check shows; the rest describes the sample for completeness.
class SampleCustomization : public Zephra::App::ICustomizationManager
{
public:
    std::string applicationName() const override { return "SampleHost"; }
    std::string applicationDisplayName() const override { return "Sample Host"; }
    std::string organizationName() const override { return "Zephra"; }
    std::string organizationDomain() const override { return "zephra.example"; }
    std::string productVersion() const override { return "1.0.0"; }
    std::string productEdition() const override { return "Sample"; }
    std::string productFamily() const override { return "Zephra samples"; }
    std::string copyrightNotice() const override { return "Sample code for OpenglSwitcherAPI integrators"; }
    std::string licenseText() const override { return {}; }
    std::string homePageUrl() const override { return "https://www.zephra.example/"; }
    std::string updateUrl() const override { return "https://www.zephra.example/update"; }
    std::string privacyPolicyUrl() const override { return "https://www.zephra.example/privacy"; }
    std::string termsOfUseUrl() const override { return "https://www.zephra.example/terms"; }
    std::string feedbackUrl() const override { return "https://www.zephra.example/feedback"; }
    std::string forumUrl() const override { return "https://forum.zephra.example/"; }
    std::string knowledgeBaseUrl() const override { return "https://support.zephra.example/kb"; }
    std::string releaseNotesUrl() const override { return "https://www.zephra.example/release-notes"; }
    std::string documentationUrl() const override { return "https://docs.zephra.example/"; }
    std::string tutorialUrl() const override { return "https://docs.zephra.example/tutorials"; }
    std::string registrationUrl() const override { return "https://www.zephra.example/register"; }
    std::string purchaseUrl() const override { return "https://www.zephra.example/buy"; }
    std::string accountUrl() const override { return "https://account.zephra.example/"; }
    std::string splashImagePath() const override { return {}; }
    std::string aboutImagePath() const override { return {}; }
    std::string windowIconPath() const override { return ":/SampleHost/sample-host.xpm"; }
    std::string applicationIconPath() const override { return windowIconPath(); }
    std::string trayIconPath() const override { return windowIconPath(); }
    std::string styleSheetPath() const override { return {}; }
    std::string colorScheme() const override { return "light"; }
    std::string fontFamily() const override { return {}; }
    std::string themeName() const override { return "default"; }
    std::string supportPhone() const override { return {}; }
    std::string supportHours() const override { return "Mon-Fri 9:00-17:00"; }
    std::string supportContact() const override { return "mailto:support@zephra.example"; }
};
