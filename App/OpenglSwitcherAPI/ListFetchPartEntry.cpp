#include "LibraryParts.h"

#include "DevicesListFetch.h"
#include "DownloadAddresses.h"

#include <QUrl>

#if defined(_WIN32)
#define OSA_PART_ENTRY __declspec(dllexport)
#else
#define OSA_PART_ENTRY __attribute__((visibility("default")))
#endif

namespace Zephra::App {

namespace {

void fetchDevicesListFromTheServer(DevicesListFetch& fetch)
{
    fetchDevicesList(fetch, QUrl(devicesListUrl(), QUrl::TolerantMode));
}

const ListFetchPart kPart{kPartRevision, &fetchDevicesListFromTheServer, &devicesListUrl};

} // namespace

} // namespace Zephra::App

extern "C" OSA_PART_ENTRY const Zephra::App::ListFetchPart* osaListFetchPart()
{
    return &Zephra::App::kPart;
}
