/*
 * Keeps a table of named modes, reads options from the argument list, writes JSON lines to stdout
 * and loads modules from the executable's folder. Static ScenarioRegistration objects fill the
 * table before main, and findScenario and scenarioNames read it afterwards. emitError goes through
 * emitLine, whose mutex keeps lines from different threads whole.
 */
#include "Scenario.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <QJsonDocument>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace OsaScenario {

namespace {

std::map<std::string, ScenarioMain>& registry()
{
    // A function-local static is built at first use, so a registration in another source file can
    // run before this file's own statics.
    static std::map<std::string, ScenarioMain> modes;
    return modes;
}

std::mutex& outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

ScenarioRegistration::ScenarioRegistration(const char* name, ScenarioMain main)
{
    registry()[name] = main;
}

ScenarioMain findScenario(const QString& name)
{
    const auto found = registry().find(name.toStdString());
    return found == registry().end() ? nullptr : found->second;
}

QStringList scenarioNames()
{
    QStringList names;
    for (const auto& entry : registry())
        names.append(QString::fromStdString(entry.first));
    return names;
}

void emitLine(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> lock(outputMutex());
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void emitError(const QString& message)
{
    emitLine({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}

QString optionValue(const QStringList& args, const QString& name, const QString& fallback)
{
    // The last occurrence wins. "--settings a --settings" gives the fallback, not "a", because
    // nothing follows the last one.
    const int index = args.lastIndexOf(name);
    if (index < 0 || index + 1 >= args.size())
        return fallback;
    return args.at(index + 1);
}

QStringList optionValues(const QStringList& args, const QString& name)
{
    QStringList values;
    for (int i = 0; i + 1 < args.size(); ++i) {
        // The ++i steps over the value just taken, so it is not read as an option again: "--x --x
        // b" gives the single value "--x".
        if (args.at(i) == name)
            values.append(args.at(++i));
    }
    return values;
}

bool hasFlag(const QStringList& args, const QString& name)
{
    return args.contains(name);
}

QString loadAppModule(const QString& name)
{
#ifdef _WIN32
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (LoadLibraryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16())))
        return {};
    return QStringLiteral("LoadLibraryW failed with error %1").arg(GetLastError());
#else
    // The folder's own bytes, as the library takes them: Qt's name for a folder whose name is not
    // UTF-8 names nothing.
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / QFile::encodeName(name).toStdString();
    // The handle is not kept, so the module stays loaded until the process ends. If read_symlink
    // failed, dlopen is skipped and its error is reported instead.
    if (!error && dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return {};
    return error ? QString::fromStdString(error.message()) : QString::fromLocal8Bit(dlerror());
#endif
}

} // namespace OsaScenario
