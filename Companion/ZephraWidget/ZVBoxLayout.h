#pragma once

#include "ZephraWidgetExport.h"

#include "ZBoxLayout.h"

// A vertical ZBoxLayout, set on the widget it lays out.
class ZEPHRAWIDGET_EXPORT ZVBoxLayout : public ZBoxLayout
{
    Q_OBJECT

public:
    explicit ZVBoxLayout(QWidget* parent);
    ~ZVBoxLayout() override;
};
