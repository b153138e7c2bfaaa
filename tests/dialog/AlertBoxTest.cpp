/*
 * Checks that AlertBox::Exec returns the button that ended the run, that one box can run twice,
 * and that destroying the parent during a run ends it with NoButton. Exec blocks until the box
 * closes, so each test queues its click or deletion on a timer beforehand.
 */
#include <AlertBox.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>

using Zephra::Util::AlertBox;

namespace {

// Ends whatever modal window is still open after a few seconds, so that a fault fails instead of hanging.
void armWatchdog()
{
    // The modal window is looked up when the timer fires, so no pointer to an already destroyed
    // box is held.
    QTimer::singleShot(5000, qApp, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

TEST(AlertBox, ReturnsTheButtonThatClosedIt)
{
    armWatchdog();
    AlertBox box(0, QStringLiteral("Title"), QStringLiteral("Text"), QMessageBox::Ok | QMessageBox::Cancel, nullptr,
                 Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QTimer::singleShot(50, qApp, [&box] { box.messageBox()->button(QMessageBox::Cancel)->click(); });
    EXPECT_EQ(box.Exec(), QMessageBox::Cancel);
    QTimer::singleShot(50, qApp, [&box] { box.messageBox()->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(box.Exec(), QMessageBox::Ok);
}

TEST(AlertBox, AParentDestroyedWhileTheBoxRunsTakesTheBoxWithIt)
{
    armWatchdog();
    auto parent = std::make_unique<QWidget>();
    AlertBox box(0, QStringLiteral("Title"), QStringLiteral("Text"), QMessageBox::Ok, parent.get(), Qt::Dialog);
    QTimer::singleShot(50, qApp, [&parent] { parent.reset(); });
    EXPECT_EQ(box.Exec(), QMessageBox::NoButton);
    EXPECT_EQ(box.messageBox(), nullptr);
    // A run requested after the message box is gone must also report NoButton.
    EXPECT_EQ(box.Exec(), QMessageBox::NoButton);
}

} // namespace
