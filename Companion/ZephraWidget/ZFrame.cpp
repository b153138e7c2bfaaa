/*
 * Gives a borderless frame zero margins and a fixed spacing for layouts set on it.
 */
#include "ZFrame.h"

ZFrame::ZFrame(QWidget* parent, QFlags<Qt::WindowType> flags)
    : QFrame(parent, flags)
{
    setFrameShape(QFrame::NoFrame);
}

ZFrame::~ZFrame() = default;

QMargins ZFrame::layoutMargins() const
{
    return {};
}

int ZFrame::layoutSpacing() const
{
    return ChildSpacing;
}
