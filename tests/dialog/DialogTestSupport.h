#pragma once

#include "ICustomizationManager.h"
#include "ILinksManager.h"
#include "OpenglErrorDialog.h"

#include <gmock/gmock.h>

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QTimer>

#include <memory>
#include <string>

namespace OsaDialogTest {

// Branding data of a host; only the support contact is watched, the rest answers empty.
class FakeCustomization : public Zephra::App::ICustomizationManager
{
public:
    MOCK_METHOD(std::string, supportContact, (), (const, override));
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
};

class MockLinks : public Zephra::App::ILinksManager
{
public:
    MOCK_METHOD(bool, hasLink, (int linkId), (const, override));
    MOCK_METHOD(QString, getLink, (int linkId), (const, override));
};

inline const QString kDriverGuide = QStringLiteral("https://drivers.example/guide?os=linux&page=%2");
inline const std::string kSupportContact = "mailto:help@lumetra.example";

// Services with harmless defaults: link 73 gives the driver guide, the contact is a mail address.
struct Services
{
    Services();
    std::shared_ptr<testing::NiceMock<FakeCustomization>> customization;
    std::shared_ptr<testing::NiceMock<MockLinks>> links;
};

// Fails the running test and ends the modal dialog that nobody answered, so that exec() returns.
class Watchdog : public QObject
{
public:
    explicit Watchdog(int milliseconds = 4000);

private:
    QTimer m_timer;
};

// Runs the dialog modally and lets action answer it once its event loop runs.
int execWith(QDialog& dialog, const std::function<void(QDialog&)>& action);

} // namespace OsaDialogTest
