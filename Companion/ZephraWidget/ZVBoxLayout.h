#pragma once

#include "ZBoxLayout.h"

// A vertical ZBoxLayout, set on the widget it lays out.
class ZVBoxLayout : public ZBoxLayout
{
    Q_OBJECT

public:
    explicit ZVBoxLayout(QWidget* parent);
    ~ZVBoxLayout() override;
};
