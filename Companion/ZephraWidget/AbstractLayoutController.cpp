/*
 * Applies a subclass's margins, spacing and size constraint to a layout; a subclass that does not
 * override the constraint gets Qt's default one.
 */
#include "AbstractLayoutController.h"

#include <QLayout>

AbstractLayoutController::~AbstractLayoutController() = default;

QLayout::SizeConstraint AbstractLayoutController::layoutSizeConstraint() const
{
    return QLayout::SetDefaultConstraint;
}

void AbstractLayoutController::applyLayoutMetrics(QLayout* layout) const
{
    if (!layout)
        return;
    layout->setContentsMargins(layoutMargins());
    layout->setSpacing(layoutSpacing());
    layout->setSizeConstraint(layoutSizeConstraint());
}
