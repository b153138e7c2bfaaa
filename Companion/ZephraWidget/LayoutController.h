#pragma once

#include "ZephraWidgetExport.h"

#include "AbstractLayoutController.h"

#include <QObject>

class QWidget;

// Keeps the house metrics on one widget's layout: a window gets margins and spacing of 12 around
// and between its parts and is held at the size its contents ask for, so texts set late are never
// cut off and the user cannot resize it; a button box gets 8 between its buttons and no margins, any
// other widget margins 0 and spacing 6. Applied when installed and whenever the layout changes.
class ZEPHRAWIDGET_EXPORT LayoutController : public QObject, public AbstractLayoutController
{
    Q_OBJECT

public:
    // The controller becomes a child of the widget and so lives as long as it does.
    explicit LayoutController(QWidget* widget);
    ~LayoutController() override;

    QWidget* widget() const;
    QMargins layoutMargins() const override;
    int layoutSpacing() const override;
    QLayout::SizeConstraint layoutSizeConstraint() const override;

    static constexpr int WindowMargin = 12;
    static constexpr int WindowSpacing = 12;
    static constexpr int ButtonSpacing = 8;
    static constexpr int ChildSpacing = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
};

namespace Util {

// Puts a layout controller on the widget, or returns the one it already has; null for no widget.
ZEPHRAWIDGET_EXPORT LayoutController* installLayoutController(QWidget* widget);

} // namespace Util
