#pragma once

#include "ZephraWidgetExport.h"

#include <QString>

class QWidget;

namespace Util {

// Gives the widget the look named by hint ("activeButton", "rejectButton") of the house style sheet,
// through its "styleHint" property.
ZEPHRAWIDGET_EXPORT void applyStyleHint(QWidget* widget, const QString& hint);

} // namespace Util
