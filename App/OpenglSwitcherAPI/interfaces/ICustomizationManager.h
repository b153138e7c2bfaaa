#pragma once

#include <string>

namespace Zephra::App {

/// The host's branding data, each value UTF-8. The host implements it and hands it to
/// InitializeOpengl(); the library calls only windowIconPath() and supportContact(), the other
/// operations complete the host's own interface.
class ICustomizationManager
{
public:
    /// Destroyed by the host that owns it.
    virtual ~ICustomizationManager() = default;
    /// The application's internal name. Not called by the library.
    virtual std::string applicationName() const = 0;
    /// The name shown to the user. Not called by the library.
    virtual std::string applicationDisplayName() const = 0;
    /// The maker's name. Not called by the library.
    virtual std::string organizationName() const = 0;
    /// The maker's internet domain. Not called by the library.
    virtual std::string organizationDomain() const = 0;
    /// The product's version text. Not called by the library.
    virtual std::string productVersion() const = 0;
    /// The product's edition, if it has several. Not called by the library.
    virtual std::string productEdition() const = 0;
    /// The family of products it belongs to. Not called by the library.
    virtual std::string productFamily() const = 0;
    /// The copyright line of the about box. Not called by the library.
    virtual std::string copyrightNotice() const = 0;
    /// The licence text shown to the user. Not called by the library.
    virtual std::string licenseText() const = 0;
    /// The product's home page. Not called by the library.
    virtual std::string homePageUrl() const = 0;
    /// Where updates are announced. Not called by the library.
    virtual std::string updateUrl() const = 0;
    /// The privacy policy. Not called by the library.
    virtual std::string privacyPolicyUrl() const = 0;
    /// The terms of use. Not called by the library.
    virtual std::string termsOfUseUrl() const = 0;
    /// Where users send feedback. Not called by the library.
    virtual std::string feedbackUrl() const = 0;
    /// The user forum. Not called by the library.
    virtual std::string forumUrl() const = 0;
    /// The knowledge base. Not called by the library.
    virtual std::string knowledgeBaseUrl() const = 0;
    /// The release notes. Not called by the library.
    virtual std::string releaseNotesUrl() const = 0;
    /// The documentation. Not called by the library.
    virtual std::string documentationUrl() const = 0;
    /// The tutorials. Not called by the library.
    virtual std::string tutorialUrl() const = 0;
    /// Where a copy is registered. Not called by the library.
    virtual std::string registrationUrl() const = 0;
    /// Where the product is bought. Not called by the library.
    virtual std::string purchaseUrl() const = 0;
    /// The user's account page. Not called by the library.
    virtual std::string accountUrl() const = 0;
    /// The splash screen image, a file or Qt resource path. Not called by the library.
    virtual std::string splashImagePath() const = 0;
    /// The about box image, a file or Qt resource path. Not called by the library.
    virtual std::string aboutImagePath() const = 0;
    /// The window icon of the library's error dialogs, a file or Qt resource path; read at every
    /// start-up check that shows a dialog. An empty or unreadable path gives no icon.
    virtual std::string windowIconPath() const = 0;
    /// The application icon, a file or Qt resource path. Not called by the library.
    virtual std::string applicationIconPath() const = 0;
    /// The system tray icon, a file or Qt resource path. Not called by the library.
    virtual std::string trayIconPath() const = 0;
    /// The host's Qt style sheet, a file or Qt resource path. Not called by the library.
    virtual std::string styleSheetPath() const = 0;
    /// The name of the colour scheme. Not called by the library.
    virtual std::string colorScheme() const = 0;
    /// The font family of the user interface. Not called by the library.
    virtual std::string fontFamily() const = 0;
    /// The name of the host's theme. Not called by the library.
    virtual std::string themeName() const = 0;
    /// The support telephone number. Not called by the library.
    virtual std::string supportPhone() const = 0;
    /// When support answers. Not called by the library.
    virtual std::string supportHours() const = 0;
    /// The support contact as a link target, for example "mailto:help@example.com" or a web
    /// address; read each time an error dialog is shown, for its "Please contact ..." line.
    virtual std::string supportContact() const = 0;
};

} // namespace Zephra::App
