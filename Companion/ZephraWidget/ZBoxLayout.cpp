#include "ZBoxLayout.h"

#include "AbstractLayoutController.h"

#include <QWidget>

ZBoxLayout::ZBoxLayout(QBoxLayout::Direction direction, QWidget* parent)
    : QBoxLayout(direction, parent)
{
    if (const auto* controller = dynamic_cast<const AbstractLayoutController*>(parent))
        controller->applyLayoutMetrics(this);
}

ZBoxLayout::~ZBoxLayout() = default;

ZBoxLayout* ZBoxLayout::autoFill()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return this;
    // QObject keeps children in the order they were given their parent, which for widgets created
    // with their parent is the order of creation.
    const QObjectList children = owner->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || indexOf(widget) >= 0)
            continue;
        addWidget(widget);
    }
    return this;
}
