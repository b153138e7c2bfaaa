#include "AbstractLayoutController.h"

#include <QLayout>

AbstractLayoutController::~AbstractLayoutController() = default;

void AbstractLayoutController::applyLayoutMetrics(QLayout* layout) const
{
    if (!layout)
        return;
    layout->setContentsMargins(layoutMargins());
    layout->setSpacing(layoutSpacing());
}
