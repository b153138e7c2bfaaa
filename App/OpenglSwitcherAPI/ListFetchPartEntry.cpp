/*
 * Hands out the address of one constant descriptor that holds the part's revision, the version and
 * two function pointers: one fetches the devices list, the other gives its address.
 */
#include "LibraryParts.h"

#include "OpenglSwitcherConfig.h"

#include "DevicesListFetch.h"
#include "DownloadAddresses.h"

#include <QUrl>

namespace Zephra::App {

namespace {

void fetchDevicesListFromTheServer(DevicesListFetch& fetch)
{
    fetchDevicesList(fetch, QUrl(devicesListUrl(), QUrl::TolerantMode));
}

const ListFetchPart kPart{kPartRevision, OPENGL_SWITCHER_VERSION, &fetchDevicesListFromTheServer, &devicesListUrl};

} // namespace

} // namespace Zephra::App

OSA_PART_ENTRY const Zephra::App::ListFetchPart* osaListFetchPart()
{
    return &Zephra::App::kPart;
}
