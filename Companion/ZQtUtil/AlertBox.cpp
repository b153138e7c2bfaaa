/*
 * Builds a QMessageBox with an icon, rich text and styled OK and Cancel buttons, then runs it
 * modally and turns the way it closed into a standard button. The constructor creates the box, and
 * Exec() and the destructor allow for it having been deleted in the meantime.
 */
#include "AlertBox.h"

#include "WidgetStyle.h"

#include <QAbstractButton>
#include <QVariant>

namespace Zephra::Util {

namespace {

QMessageBox::Icon iconFor(AlertBox::Level level)
{
    switch (level) {
    case AlertBox::Warning:
        return QMessageBox::Warning;
    case AlertBox::Critical:
        return QMessageBox::Critical;
    case AlertBox::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

AlertBox::AlertBox(Level level, const QString& title, const QString& text,
                   QFlags<QMessageBox::StandardButton> buttons, QWidget* parent,
                   QFlags<Qt::WindowType> flags)
    : m_box(new QMessageBox(iconFor(level), title, text, buttons, parent, flags))
{
    m_box->setObjectName(QStringLiteral("alertBox"));
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    // QMessageBox adds hints of its own; what the caller asked for is kept for tests to read.
    m_box->setProperty("alertBoxFlags", QVariant(static_cast<int>(flags)));
#endif
    m_box->setTextFormat(Qt::RichText);
    // button() returns null for a button the caller did not request, so only those present are
    // styled.
    if (QAbstractButton* ok = m_box->button(QMessageBox::Ok))
        ApplyWidgetStyle(ok, QStringLiteral("activeButton"), "styleHint");
    if (QAbstractButton* cancel = m_box->button(QMessageBox::Cancel))
        ApplyWidgetStyle(cancel, QStringLiteral("rejectButton"), "styleHint");
}

AlertBox::~AlertBox()
{
    // Deleting null does nothing, which covers a box its parent already destroyed.
    delete m_box.data();
}

QMessageBox::StandardButton AlertBox::Exec()
{
    if (!m_box)
        return QMessageBox::NoButton;
    const int result = m_box->exec();
    // exec() runs a nested event loop in which the box can be deleted, so the pointer is tested
    // again before use.
    if (!m_box)
        return QMessageBox::NoButton;
    if (QAbstractButton* clicked = m_box->clickedButton())
        return m_box->standardButton(clicked);
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace Zephra::Util
