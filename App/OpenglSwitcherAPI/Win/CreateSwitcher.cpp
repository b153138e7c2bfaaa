/*
 * Creates the switcher directly and hands it out in a counted pointer.
 */
#include "OpenglSwitcherAPI.h"

#include "OpenglSwitcherImpl.h"

namespace Zephra::App {

boost::intrusive_ptr<IOpenglSwitcher> OpenglSwitchHelper::createSwitcher(QWidget* parent)
{
    // true adds the reference that the pointer's destructor releases.
    return boost::intrusive_ptr<IOpenglSwitcher>(new OpenglSwitcherImpl(parent), true);
}

} // namespace Zephra::App
