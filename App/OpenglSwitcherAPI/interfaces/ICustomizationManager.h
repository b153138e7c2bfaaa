#pragma once

#include <string>

namespace Zephra::App {

// The host's branding data, each value UTF-8. The library calls windowIconPath and supportContact.
class ICustomizationManager
{
public:
    virtual ~ICustomizationManager() = default;
    virtual std::string applicationName() const = 0;
    virtual std::string applicationDisplayName() const = 0;
    virtual std::string organizationName() const = 0;
    virtual std::string organizationDomain() const = 0;
    virtual std::string productVersion() const = 0;
    virtual std::string productEdition() const = 0;
    virtual std::string productFamily() const = 0;
    virtual std::string copyrightNotice() const = 0;
    virtual std::string licenseText() const = 0;
    virtual std::string homePageUrl() const = 0;
    virtual std::string updateUrl() const = 0;
    virtual std::string privacyPolicyUrl() const = 0;
    virtual std::string termsOfUseUrl() const = 0;
    virtual std::string feedbackUrl() const = 0;
    virtual std::string forumUrl() const = 0;
    virtual std::string knowledgeBaseUrl() const = 0;
    virtual std::string releaseNotesUrl() const = 0;
    virtual std::string documentationUrl() const = 0;
    virtual std::string tutorialUrl() const = 0;
    virtual std::string registrationUrl() const = 0;
    virtual std::string purchaseUrl() const = 0;
    virtual std::string accountUrl() const = 0;
    virtual std::string splashImagePath() const = 0;
    virtual std::string aboutImagePath() const = 0;
    virtual std::string windowIconPath() const = 0;
    virtual std::string applicationIconPath() const = 0;
    virtual std::string trayIconPath() const = 0;
    virtual std::string styleSheetPath() const = 0;
    virtual std::string colorScheme() const = 0;
    virtual std::string fontFamily() const = 0;
    virtual std::string themeName() const = 0;
    virtual std::string supportPhone() const = 0;
    virtual std::string supportHours() const = 0;
    virtual std::string supportContact() const = 0;
};

} // namespace Zephra::App
