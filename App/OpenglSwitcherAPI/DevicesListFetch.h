#pragma once

#include "LibraryParts.h"

#include <QUrl>

namespace Zephra::App {

// Fetches the list from url on this thread, with a network manager of its own that lives as long as
// the fetch: a GET asking for the bytes as they are, no redirect followed, an answer over the cap
// refused as it streams.
void fetchDevicesList(DevicesListFetch& fetch, const QUrl& url);

} // namespace Zephra::App
