/*
 * Passes the widget and hint on under the property name "styleHint".
 */
#include "StyleHint.h"

#include "WidgetStyle.h"

namespace Util {

void applyStyleHint(QWidget* widget, const QString& hint)
{
    Zephra::Util::ApplyWidgetStyle(widget, hint, "styleHint");
}

} // namespace Util
