/*
 * Installs two translation catalogues into the running application, Qt's own and then the
 * library's. Each is looked for through an ordered list of folders, and the first folder that
 * yields one ends that search.
 */
#include <OpenglSwitcherAPI/HostServices.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Zephra::App {

namespace {

bool installCatalogue(const QLocale& locale, const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        // A translator that failed here would otherwise stay alive until the application object,
        // its parent, is destroyed.
        delete translator;
    }
    return false;
}

} // namespace

bool InstallTranslations(const QLocale& locale, const QString& folder)
{
    if (!QCoreApplication::instance())
        return false;
    const QString catalogues = folder.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))
        : folder;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString qtCatalogues = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString qtCatalogues = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    // Qt's own first, so that the library's, installed after it, is asked first for its texts.
    installCatalogue(locale, QStringLiteral("qtbase"), {qtCatalogues, catalogues});
    // Only this result reaches the caller, so a missing qtbase catalogue does not count as a
    // failure.
    return installCatalogue(locale, QStringLiteral("OpenglSwitcherAPI"), {catalogues});
}

} // namespace Zephra::App
