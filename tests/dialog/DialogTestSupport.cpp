/*
 * Supplies mocked services with default answers and runs dialogs modally under a time limit.
 * execWith arms the watchdog, queues the action and then enters exec(), so the action runs inside
 * the dialog's own event loop.
 */
#include "DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace OsaDialogTest {

using testing::_;
using testing::Return;

Services::Services()
    : customization(std::make_shared<testing::NiceMock<FakeCustomization>>())
    , links(std::make_shared<testing::NiceMock<MockLinks>>())
{
    ON_CALL(*customization, supportContact()).WillByDefault(Return(kSupportContact));
    ON_CALL(*links, getLink(_)).WillByDefault(Return(QString()));
    // gmock prefers the newest matching default, so this id must follow the catch-all above or it
    // would be hidden by it.
    ON_CALL(*links, getLink(Zephra::App::DriverUpdateGuideLinkId)).WillByDefault(Return(kDriverGuide));
}

Watchdog::Watchdog(int milliseconds)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [] {
        ADD_FAILURE() << "a dialog was left open; closed by the watchdog";
        // Loops because closing one modal dialog can uncover another; -1 is neither Accepted nor
        // Rejected.
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(-1);
    });
    m_timer.start(milliseconds);
}

int execWith(QDialog& dialog, const std::function<void(QDialog&)>& action)
{
    Watchdog watchdog;
    QPointer<QDialog> target(&dialog);
    QTimer::singleShot(0, &dialog, [target, action] {
        if (target && target->isVisible())
            action(*target);
    });
    return dialog.exec();
}

} // namespace OsaDialogTest
