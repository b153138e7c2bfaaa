#include "LibraryParts.h"

// For programs that link the library's objects directly, the parts among them: nothing to load.

namespace Zephra::App {

const ListFetchPart* listFetchPart(QString*)
{
    return osaListFetchPart();
}

const SwitchingPart* switchingPart(QString*)
{
    return osaSwitchingPart();
}

} // namespace Zephra::App
