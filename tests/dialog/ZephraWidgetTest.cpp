/*
 * Builds small widget trees and checks how the box layout, the layout controller and the style
 * hint helper treat them. The usual sequence is to create the children, fill a ZVBoxLayout from
 * them with autoFill(), and then install a controller on the window. No event loop runs here, so
 * tests that depend on posted events deliver them by hand before reading the result.
 */
#include "LayoutController.h"
#include "StyleHint.h"
#include "ZFrame.h"
#include "ZVBoxLayout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

TEST(ZephraWidget, AutoFillTakesDirectChildWidgetsInCreationOrderButNoWindowsAndNothingTwice)
{
    QWidget owner;
    auto* first = new QLabel(&owner);
    new QTimer(&owner);
    // A dialog with a parent is a child object but still a window, so it must stay out of the
    // layout.
    auto* popup = new QDialog(&owner);
    auto* frame = new ZFrame(&owner, {});
    auto* grandChild = new QLabel(frame);
    auto* last = new QPushButton(&owner);

    auto* layout = new ZVBoxLayout(&owner);
    EXPECT_EQ(owner.layout(), layout);
    EXPECT_EQ(layout->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(layout->autoFill(), layout);
    // The repeated call must add nothing; the count below would show duplicates.
    EXPECT_EQ(layout->autoFill(), layout);

    // The owner has five direct children: label, timer, dialog, frame and button. Without the
    // timer, which is no widget, and the dialog, three remain. The count is asserted because
    // itemAt() returns null past the end.
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), first);
    EXPECT_EQ(layout->itemAt(1)->widget(), frame);
    EXPECT_EQ(layout->itemAt(2)->widget(), last);
    EXPECT_LT(layout->indexOf(popup), 0);
    EXPECT_LT(layout->indexOf(grandChild), 0);
    EXPECT_TRUE(popup->isWindow());
}

TEST(ZephraWidget, LayoutsStartWithTheirFramesMetricsAndControllersKeepTheHouseMetrics)
{
    QDialog dialog;
    auto* frame = new ZFrame(&dialog, {});
    auto* frameLayout = new ZVBoxLayout(frame);
    // These values are read before any controller exists, so they come from the frame and its
    // layout alone.
    EXPECT_EQ(frameLayout->contentsMargins(), QMargins());
    EXPECT_EQ(frameLayout->spacing(), ZFrame::ChildSpacing);
    EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    (new ZVBoxLayout(&dialog))->autoFill();
    LayoutController* boxController = Util::installLayoutController(box);
    LayoutController* dialogController = Util::installLayoutController(&dialog);
    // Installing twice on one widget hands back the first controller, and a null widget gives
    // null.
    EXPECT_EQ(Util::installLayoutController(box), boxController);
    EXPECT_EQ(Util::installLayoutController(nullptr), nullptr);
    ASSERT_NE(boxController, dialogController);

    const int m = LayoutController::WindowMargin;
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(m, m, m, m));
    EXPECT_EQ(dialog.layout()->spacing(), LayoutController::WindowSpacing);
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(box->layout()->spacing(), LayoutController::ButtonSpacing);

    // A button box builds a new layout when its orientation changes; the controller takes it over too.
    box->setOrientation(Qt::Vertical);
    // Overwrites the controller's spacing from outside; after the posted events it must be back at
    // WindowSpacing.
    dialog.layout()->setSpacing(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(box->layout()->spacing(), LayoutController::ButtonSpacing);
    EXPECT_EQ(box->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(dialog.layout()->spacing(), LayoutController::WindowSpacing);
}

TEST(ZephraWidget, StyleHintSetsThePropertyAndTheHouseStyleSheet)
{
    QPushButton button;
    Util::applyStyleHint(&button, QStringLiteral("rejectButton"));
    EXPECT_EQ(button.property("styleHint").toString(), "rejectButton");
    EXPECT_TRUE(button.styleSheet().contains("styleHint=\"rejectButton\""));
    // Passes if the call returns: a null widget has to be tolerated.
    Util::applyStyleHint(nullptr, QStringLiteral("activeButton"));
}

TEST(ZephraWidget, WindowWithWrappedTextGetsAReadableWidthAndItsWholeText)
{
    QDialog dialog;
    auto* label = new QLabel(QStringLiteral("A message long enough to be wrapped over several lines by Qt's own "
                                            "width guess, which leaves a dialog narrow and tall."),
                             &dialog);
    label->setWordWrap(true);
    (new ZVBoxLayout(&dialog))->autoFill();
    Util::installLayoutController(&dialog);
    dialog.show();
    QCoreApplication::sendPostedEvents();

    // Width of ReadableLineLength average characters in the dialog's own font, so the bound
    // follows the font of the machine.
    const int readable = dialog.fontMetrics().averageCharWidth() * ZBoxLayout::ReadableLineLength;
    EXPECT_GE(label->width(), readable);
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // heightForWidth() is the height the wrapped text needs at the width the label really got;
    // anything less would cut off lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));

    // Counter-check: a window without wrapped text must not be widened to the readable width.
    QDialog plain;
    new QPushButton(QStringLiteral("Ok"), &plain);
    (new ZVBoxLayout(&plain))->autoFill();
    EXPECT_LT(plain.layout()->sizeHint().width(), readable);
    dialog.hide();
}
