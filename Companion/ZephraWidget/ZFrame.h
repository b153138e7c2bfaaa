#pragma once

#include "ZephraWidgetExport.h"

#include "AbstractLayoutController.h"

#include <QFrame>

// A plain frame of the house style that groups widgets. As a layout controller it lays its children
// flush with its edges and 6 pixels apart: a ZBoxLayout set on it starts with these metrics.
class ZEPHRAWIDGET_EXPORT ZFrame : public QFrame, public AbstractLayoutController
{
    Q_OBJECT

public:
    explicit ZFrame(QWidget* parent = nullptr, QFlags<Qt::WindowType> flags = QFlags<Qt::WindowType>());
    ~ZFrame() override;

    QMargins layoutMargins() const override;
    int layoutSpacing() const override;

    static constexpr int ChildSpacing = 6;
};
