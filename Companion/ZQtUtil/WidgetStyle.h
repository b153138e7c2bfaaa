#pragma once

#include "ZQtUtilExport.h"

#include <QString>

class QWidget;

namespace Zephra::Util {

// Gives the widget one of the named looks of the house style sheet by setting a dynamic
// property that the style sheet selects on, then re-polishing it.
ZQTUTIL_EXPORT void ApplyWidgetStyle(QWidget* widget, const QString& style, const char* property);

// The house style sheet: selectors for the "styleHint" values "activeButton" and "rejectButton".
ZQTUTIL_EXPORT QString HouseStyleSheet();

} // namespace Zephra::Util
