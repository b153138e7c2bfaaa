/*
 * Fills the constant table through which the switcher and the module path are reached, and exports
 * the function that returns it. The table has static storage, so callers must not free it, and its
 * pointers hold only while this code stays loaded.
 */
#include "LibraryParts.h"

#include "OpenglSwitcherConfig.h"

#include "ModuleIntake.h"
#include "OpenglSwitcherImpl.h"

#include <DownloadFolder.h>

namespace Zephra::App {

namespace {

const QString kSoftwareArchiveName = QStringLiteral("opengl32software_win64.zip");

IOpenglSwitcher* createSwitcher(QWidget* parent)
{
    return new OpenglSwitcherImpl(parent);
}

// Where a switch unpacks the module it downloads.
QString downloadedModulePath()
{
    const QString folder = Util::PrivateDownloadFolder();
    // Without this test an empty folder would yield "/opengl32software_win64.zip", a path at the
    // root.
    return folder.isEmpty() ? QString() : moduleOutputPath(folder + QLatin1Char('/') + kSoftwareArchiveName);
}

const SwitchingPart kPart{kPartRevision, OPENGL_SWITCHER_VERSION, &createSwitcher, &downloadedModulePath};

} // namespace

} // namespace Zephra::App

OSA_PART_ENTRY const Zephra::App::SwitchingPart* osaSwitchingPart()
{
    return &Zephra::App::kPart;
}
