/*
 * Builds the host's settings, customization and links objects from command line options and
 * implements their lookups. makeServices is where options become objects, and options that are not
 * given get their defaults there. MemorySettingsManager stands apart from it: it keeps each value
 * as text in a map and converts on reading, so a getter may meet text that a different setter
 * stored.
 */
#include "ScenarioServices.h"

#include "Scenario.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace OsaScenario {

int IniSettingsManager::getInt(const std::string& key, int defaultValue) const
{
    // Thrown before the store is read, so neither a stored value nor the default matters while the
    // flag is set.
    if (m_throwOnGetInt)
        throw std::runtime_error("settings service failure");
    return SettingsService::getInt(key, defaultValue);
}

QJsonObject IniSettingsManager::snapshot() const
{
    QJsonObject values;
    for (const std::string& key : keys())
        values.insert(QString::fromStdString(key), QString::fromStdString(getString(key, {})));
    return values;
}

bool MemorySettingsManager::getBool(const std::string& key, bool defaultValue) const
{
    const auto found = m_values.find(key);
    // Just the exact text "true", as setBool writes it, counts as true; a stored "1" reads as
    // false.
    return found == m_values.end() ? defaultValue : found->second == "true";
}

double MemorySettingsManager::getDouble(const std::string& key, double defaultValue) const
{
    const auto found = m_values.find(key);
    // Text that is not a number gives 0 here, not defaultValue, unlike in getInt and getInt64.
    return found == m_values.end() ? defaultValue : QString::fromStdString(found->second).toDouble();
}

std::string MemorySettingsManager::getString(const std::string& key, const std::string& defaultValue) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? defaultValue : found->second;
}

int MemorySettingsManager::getInt(const std::string& key, int defaultValue) const
{
    const auto found = m_values.find(key);
    bool ok = false;
    // ok stays false for a missing key and for text that is no int, so both end in defaultValue:
    // setDouble with 2.5 stores "2.500000", and getInt then returns the default.
    const int value = found == m_values.end() ? 0 : QString::fromStdString(found->second).toInt(&ok);
    return ok ? value : defaultValue;
}

std::int64_t MemorySettingsManager::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    const auto found = m_values.find(key);
    bool ok = false;
    // The wider range matters for a stored "3000000000": it is returned here, while getInt finds
    // it too large for int and gives its default.
    const qlonglong value = found == m_values.end() ? 0 : QString::fromStdString(found->second).toLongLong(&ok);
    return ok ? value : defaultValue;
}

std::vector<std::string> MemorySettingsManager::keys() const
{
    std::vector<std::string> result;
    for (const auto& entry : m_values)
        result.push_back(entry.first);
    return result;
}

ScenarioCustomization::ScenarioCustomization(std::string iconPath, std::string supportContact)
    : m_iconPath(std::move(iconPath))
    , m_supportContact(std::move(supportContact))
{
}

ScenarioLinks::ScenarioLinks(std::map<int, QString> links)
    : m_links(std::move(links))
{
}

bool ScenarioLinks::hasLink(int linkId) const
{
    return m_links.count(linkId) != 0;
}

QString ScenarioLinks::getLink(int linkId) const
{
    const auto found = m_links.find(linkId);
    return found == m_links.end() ? QString() : found->second;
}

ScenarioServices makeServices(const QStringList& args)
{
    // ScenarioRunner passes a path of its own, so the file beside the executable is used when the
    // host is started without "--settings".
    const QString settingsPath = optionValue(
        args, QStringLiteral("--settings"), QCoreApplication::applicationDirPath() + QStringLiteral("/settings.ini"));
    ScenarioServices services;
    services.settings = std::make_shared<IniSettingsManager>(settingsPath);
    services.settings->setThrowOnGetInt(hasFlag(args, QStringLiteral("--throw-on-get-int")));
    services.customization = std::make_shared<ScenarioCustomization>(
        optionValue(args, QStringLiteral("--window-icon")).toStdString(),
        optionValue(args, QStringLiteral("--support-contact"), QStringLiteral("mailto:support@zephra.example"))
            .toStdString());
    services.links = std::make_shared<ScenarioLinks>(std::map<int, QString>{
        {Zephra::App::DriverUpdateGuideLinkId,
         optionValue(args, QStringLiteral("--driver-link"), QStringLiteral("https://zephra.example/driver-guide"))}});
    return services;
}

} // namespace OsaScenario
