#pragma once

#include "ZephraWidgetExport.h"

#include <QLayout>
#include <QMargins>

// Something that keeps a widget's layout at the house margins and spacing.
class ZEPHRAWIDGET_EXPORT AbstractLayoutController
{
public:
    virtual ~AbstractLayoutController();

    virtual QMargins layoutMargins() const = 0;
    virtual int layoutSpacing() const = 0;
    virtual QLayout::SizeConstraint layoutSizeConstraint() const;

    // Gives the layout this controller's margins, spacing and size constraint; a null layout is left alone.
    void applyLayoutMetrics(QLayout* layout) const;

protected:
    AbstractLayoutController() = default;
    AbstractLayoutController(const AbstractLayoutController&) = default;
    AbstractLayoutController& operator=(const AbstractLayoutController&) = default;
};
