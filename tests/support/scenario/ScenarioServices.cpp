#include "ScenarioServices.h"

#include "Scenario.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace OsaScenario {

IniSettingsManager::IniSettingsManager(const QString& path)
    : m_settings(path, QSettings::IniFormat)
{
}

void IniSettingsManager::set(const std::string& key, const QVariant& value)
{
    m_settings.setValue(QString::fromStdString(key), value);
    m_settings.sync();
}

void IniSettingsManager::setBool(const std::string& key, bool value)
{
    set(key, value);
}

void IniSettingsManager::setDouble(const std::string& key, double value)
{
    set(key, value);
}

void IniSettingsManager::setInt(const std::string& key, int value)
{
    set(key, value);
}

void IniSettingsManager::setString(const std::string& key, const std::string& value)
{
    set(key, QString::fromStdString(value));
}

void IniSettingsManager::setInt64(const std::string& key, std::int64_t value)
{
    set(key, static_cast<qlonglong>(value));
}

bool IniSettingsManager::getBool(const std::string& key, bool defaultValue) const
{
    return m_settings.value(QString::fromStdString(key), defaultValue).toBool();
}

double IniSettingsManager::getDouble(const std::string& key, double defaultValue) const
{
    bool ok = false;
    const double value = m_settings.value(QString::fromStdString(key)).toDouble(&ok);
    return ok ? value : defaultValue;
}

std::string IniSettingsManager::getString(const std::string& key, const std::string& defaultValue) const
{
    const QString name = QString::fromStdString(key);
    if (!m_settings.contains(name))
        return defaultValue;
    return m_settings.value(name).toString().toStdString();
}

int IniSettingsManager::getInt(const std::string& key, int defaultValue) const
{
    if (m_throwOnGetInt)
        throw std::runtime_error("settings service failure");
    bool ok = false;
    const int value = m_settings.value(QString::fromStdString(key)).toInt(&ok);
    return ok ? value : defaultValue;
}

std::int64_t IniSettingsManager::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    bool ok = false;
    const qlonglong value = m_settings.value(QString::fromStdString(key)).toLongLong(&ok);
    return ok ? value : defaultValue;
}

std::vector<std::string> IniSettingsManager::keys() const
{
    std::vector<std::string> result;
    for (const QString& key : m_settings.allKeys())
        result.push_back(key.toStdString());
    return result;
}

void IniSettingsManager::sync()
{
    m_settings.sync();
}

void IniSettingsManager::clear()
{
    m_settings.clear();
    m_settings.sync();
}

bool IniSettingsManager::contains(const std::string& key) const
{
    return m_settings.contains(QString::fromStdString(key));
}

void IniSettingsManager::remove(const std::string& key)
{
    m_settings.remove(QString::fromStdString(key));
    m_settings.sync();
}

QJsonObject IniSettingsManager::snapshot() const
{
    QJsonObject values;
    for (const QString& key : m_settings.allKeys())
        values.insert(key, m_settings.value(key).toString());
    return values;
}

bool MemorySettingsManager::getBool(const std::string& key, bool defaultValue) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? defaultValue : found->second == "true";
}

double MemorySettingsManager::getDouble(const std::string& key, double defaultValue) const
{
    const auto found = m_values.find(key);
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
    const int value = found == m_values.end() ? 0 : QString::fromStdString(found->second).toInt(&ok);
    return ok ? value : defaultValue;
}

std::int64_t MemorySettingsManager::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    const auto found = m_values.find(key);
    bool ok = false;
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
