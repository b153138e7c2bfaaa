/*
 * Styles a widget by storing the look's name in a dynamic property that the house style sheet's
 * selectors match.
 */
#include "WidgetStyle.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace Zephra::Util {

void ApplyWidgetStyle(QWidget* widget, const QString& style, const char* property)
{
    if (!widget || !property)
        return;
    widget->setProperty(property, style);
    // A sheet the widget already has is kept; the property then shows only if an applicable sheet
    // selects on it.
    if (widget->styleSheet().isEmpty())
        widget->setStyleSheet(HouseStyleSheet());
    // Changing a property does not re-evaluate the selectors, so a second call with another look
    // needs this re-polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString HouseStyleSheet()
{
    return QStringLiteral(
        "QPushButton[styleHint=\"activeButton\"] { background-color: #2f6fd0; color: white;"
        " border: 1px solid #1f57aa; border-radius: 3px; padding: 4px 16px; min-width: 64px; }"
        "QPushButton[styleHint=\"activeButton\"]:disabled { background-color: #9bb5de; }"
        "QPushButton[styleHint=\"rejectButton\"] { background-color: #f2f2f2; color: #202020;"
        " border: 1px solid #a0a0a0; border-radius: 3px; padding: 4px 16px; min-width: 64px; }"
        "QPushButton[styleHint=\"rejectButton\"]:disabled { color: #909090; }");
}

} // namespace Zephra::Util
