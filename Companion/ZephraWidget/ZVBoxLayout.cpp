/*
 * Fixes the direction of the base layout to top to bottom.
 */
#include "ZVBoxLayout.h"

ZVBoxLayout::ZVBoxLayout(QWidget* parent)
    : ZBoxLayout(QBoxLayout::TopToBottom, parent)
{
}

ZVBoxLayout::~ZVBoxLayout() = default;
