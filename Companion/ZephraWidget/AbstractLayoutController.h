#pragma once

#include <QMargins>

class QLayout;

// Something that keeps a widget's layout at the house margins and spacing.
class AbstractLayoutController
{
public:
    virtual ~AbstractLayoutController();

    virtual QMargins layoutMargins() const = 0;
    virtual int layoutSpacing() const = 0;

    // Gives the layout this controller's margins and spacing; a null layout is left alone.
    void applyLayoutMetrics(QLayout* layout) const;

protected:
    AbstractLayoutController() = default;
    AbstractLayoutController(const AbstractLayoutController&) = default;
    AbstractLayoutController& operator=(const AbstractLayoutController&) = default;
};
