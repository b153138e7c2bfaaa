#pragma once

#include "ZQtUtilExport.h"

#include <QMessageBox>
#include <QPointer>

namespace Zephra::Util {

// A message box in the house style: built by the constructor, shown by Exec().
class ZQTUTIL_EXPORT AlertBox
{
public:
    enum Level { Information = 0, Warning = 1, Critical = 2 };

    AlertBox(Level level, const QString& title, const QString& text,
             QFlags<QMessageBox::StandardButton> buttons, QWidget* parent,
             QFlags<Qt::WindowType> flags);
    AlertBox(int level, const QString& title, const QString& text,
             QFlags<QMessageBox::StandardButton> buttons, QWidget* parent,
             QFlags<Qt::WindowType> flags)
        : AlertBox(static_cast<Level>(level), title, text, buttons, parent, flags)
    {
    }
    virtual ~AlertBox();

    AlertBox(const AlertBox&) = delete;
    AlertBox& operator=(const AlertBox&) = delete;

    // Shows the box modally and returns the button that closed it (Escape gives the escape button);
    // NoButton when the box went away with its parent meanwhile.
    virtual QMessageBox::StandardButton Exec();

    QMessageBox* messageBox() const { return m_box.data(); }

private:
    // Guarded, because a parent widget destroyed while the box runs takes the box with it.
    QPointer<QMessageBox> m_box;
};

} // namespace Zephra::Util
