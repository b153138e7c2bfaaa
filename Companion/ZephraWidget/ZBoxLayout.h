#pragma once

#include "ZephraWidgetExport.h"

#include <QBoxLayout>

// A box layout that can take in the widgets of the widget it lays out.
class ZEPHRAWIDGET_EXPORT ZBoxLayout : public QBoxLayout
{
    Q_OBJECT

public:
    // Set on parent at once; a parent that is a layout controller (a ZFrame) gives the starting metrics.
    ZBoxLayout(QBoxLayout::Direction direction, QWidget* parent);
    ~ZBoxLayout() override;

    // Adds every direct child widget of the laid-out widget that is not a window and not yet in this
    // layout, in the order the children were created; returns this layout.
    ZBoxLayout* autoFill();

    // On a window whose contents wrap their text, at least ReadableLineLength average characters wide:
    // Qt's own guess for wrapped text is about half of that, which leaves a dialog narrow and tall.
    QSize sizeHint() const override;

    static constexpr int ReadableLineLength = 60;
};
