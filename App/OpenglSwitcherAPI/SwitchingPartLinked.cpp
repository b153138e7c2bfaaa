#include "SwitchingPart.h"

// For programs that link the library's objects directly, the switching part among them: nothing
// to load.

namespace Zephra::App {

const SwitchingPart* switchingPart(QString*)
{
    return osaSwitchingPart();
}

} // namespace Zephra::App
