/*
 * Answers each getter shown here with an empty string, so a test can derive from it and replace
 * just the values it cares about. It holds no data and calls nothing, so the getters can run in
 * any order and give the same answer each time. A getter left alone in a derived service reads as
 * an empty string, never as an error.
 */
#pragma once

#include <ICustomizationManager.h>

namespace OsaTest {

// A customization service whose every value is empty; test services override the few they need.
class BlankCustomization : public Zephra::App::ICustomizationManager
{
public:
    // Returning {} builds a new empty std::string by value, so the caller owns the result. The
    // override keyword ties each signature to a virtual function of the interface: when one is
    // renamed or changes its type there, this class stops compiling instead of quietly hiding it.
    std::string applicationName() const override { return {}; }
    std::string applicationDisplayName() const override { return {}; }
    std::string organizationName() const override { return {}; }
    std::string organizationDomain() const override { return {}; }
    std::string productVersion() const override { return {}; }
    std::string productEdition() const override { return {}; }
    std::string productFamily() const override { return {}; }
    std::string copyrightNotice() const override { return {}; }
    std::string licenseText() const override { return {}; }
    std::string homePageUrl() const override { return {}; }
    std::string updateUrl() const override { return {}; }
    std::string privacyPolicyUrl() const override { return {}; }
    std::string termsOfUseUrl() const override { return {}; }
    std::string feedbackUrl() const override { return {}; }
    std::string forumUrl() const override { return {}; }
    std::string knowledgeBaseUrl() const override { return {}; }
    std::string releaseNotesUrl() const override { return {}; }
    std::string documentationUrl() const override { return {}; }
    std::string tutorialUrl() const override { return {}; }
    std::string registrationUrl() const override { return {}; }
    std::string purchaseUrl() const override { return {}; }
    std::string accountUrl() const override { return {}; }
    std::string splashImagePath() const override { return {}; }
    std::string aboutImagePath() const override { return {}; }
    std::string windowIconPath() const override { return {}; }
    std::string applicationIconPath() const override { return {}; }
    std::string trayIconPath() const override { return {}; }
    std::string styleSheetPath() const override { return {}; }
    std::string colorScheme() const override { return {}; }
    std::string fontFamily() const override { return {}; }
    std::string themeName() const override { return {}; }
    std::string supportPhone() const override { return {}; }
    std::string supportHours() const override { return {}; }
    std::string supportContact() const override { return {}; }
};

} // namespace OsaTest
