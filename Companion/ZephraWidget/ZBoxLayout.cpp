/*
 * Starts a box layout with the metrics of a parent that is a layout controller, takes in the
 * parent's child widgets on request, and widens the size hint of windows with wrapped text.
 */
#include "ZBoxLayout.h"

#include "AbstractLayoutController.h"

#include <QFontMetrics>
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

QSize ZBoxLayout::sizeHint() const
{
    QSize hint = QBoxLayout::sizeHint();
    const QWidget* owner = parentWidget();
    if (!owner || !owner->isWindow() || !hasHeightForWidth())
        return hint;
    const QMargins margins = contentsMargins();
    // With an average character width of 7 and side margins of 12 the floor is 7 * 60 + 24 = 444
    // pixels; a wider hint stays, and the height is not changed.
    const int readable =
        owner->fontMetrics().averageCharWidth() * ReadableLineLength + margins.left() + margins.right();
    hint.setWidth(qMax(hint.width(), readable));
    return hint;
}
