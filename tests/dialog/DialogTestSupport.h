#pragma once

#include "BlankCustomization.h"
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
class FakeCustomization : public OsaTest::BlankCustomization
{
public:
    MOCK_METHOD(std::string, supportContact, (), (const, override));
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
