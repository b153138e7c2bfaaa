#include "LayoutController.h"

#include <QEvent>
#include <QDialogButtonBox>
#include <QLayout>
#include <QWidget>

LayoutController::LayoutController(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    setObjectName(QStringLiteral("layoutController"));
    m_widget->installEventFilter(this);
    applyLayoutMetrics(m_widget->layout());
}

LayoutController::~LayoutController() = default;

QWidget* LayoutController::widget() const
{
    return m_widget;
}

QMargins LayoutController::layoutMargins() const
{
    if (m_widget->isWindow())
        return {WindowMargin, WindowMargin, WindowMargin, WindowMargin};
    return {};
}

int LayoutController::layoutSpacing() const
{
    if (m_widget->isWindow())
        return WindowSpacing;
    if (qobject_cast<QDialogButtonBox*>(m_widget))
        return ButtonSpacing;
    return ChildSpacing;
}

QLayout::SizeConstraint LayoutController::layoutSizeConstraint() const
{
    return m_widget->isWindow() ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint;
}

bool LayoutController::eventFilter(QObject* watched, QEvent* event)
{
    // Every new layout and every change of its metrics posts a layout request to the widget, which
    // arrives here before the widget lays itself out; a button box, for one, replaces its layout
    // when its orientation changes.
    if (watched == m_widget && event->type() == QEvent::LayoutRequest) {
        QLayout* layout = m_widget->layout();
        if (layout && (layout->contentsMargins() != layoutMargins() || layout->spacing() != layoutSpacing()
                       || layout->sizeConstraint() != layoutSizeConstraint()))
            applyLayoutMetrics(layout);
    }
    return QObject::eventFilter(watched, event);
}

namespace Util {

LayoutController* installLayoutController(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* existing = widget->findChild<LayoutController*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LayoutController(widget);
}

} // namespace Util
