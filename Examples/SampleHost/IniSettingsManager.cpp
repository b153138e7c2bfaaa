/*
 * Keeps typed settings in an INI file through QSettings. The typed setters all end in store, which
 * writes and syncs, and the getters convert the stored value back, falling back to the caller's
 * default. Removing and clearing sync at once too, so the file follows each change.
 */
#include "IniSettingsManager.h"

namespace {

QString qKey(const std::string& key)
{
    return QString::fromStdString(key);
}

} // namespace

IniSettingsManager::IniSettingsManager(const QString& filePath)
    : m_settings(filePath, QSettings::IniFormat)
{
}

void IniSettingsManager::store(const std::string& key, const QVariant& value)
{
    m_settings.setValue(qKey(key), value);
    // Written at once: the host may be restarted or killed right after a switch.
    m_settings.sync();
}

void IniSettingsManager::setBool(const std::string& key, bool value)
{
    store(key, value);
}

void IniSettingsManager::setDouble(const std::string& key, double value)
{
    store(key, value);
}

void IniSettingsManager::setInt(const std::string& key, int value)
{
    store(key, value);
}

void IniSettingsManager::setString(const std::string& key, const std::string& value)
{
    store(key, QString::fromStdString(value));
}

void IniSettingsManager::setInt64(const std::string& key, std::int64_t value)
{
    // The cast picks the qlonglong constructor of QVariant; where std::int64_t is a long, the call
    // would be ambiguous without it.
    store(key, static_cast<qlonglong>(value));
}

bool IniSettingsManager::getBool(const std::string& key, bool defaultValue) const
{
    // The default covers only a missing key. Stored text counts as true unless it is empty, "0" or
    // "false".
    return m_settings.value(qKey(key), defaultValue).toBool();
}

double IniSettingsManager::getDouble(const std::string& key, double defaultValue) const
{
    bool ok = false;
    // A missing key gives an invalid QVariant, which fails to convert just as unreadable text
    // does, so both end in the default: "abc" with a default of 1.5 returns 1.5.
    const double value = m_settings.value(qKey(key)).toDouble(&ok);
    return ok ? value : defaultValue;
}

std::string IniSettingsManager::getString(const std::string& key, const std::string& defaultValue) const
{
    if (!m_settings.contains(qKey(key)))
        return defaultValue;
    // Reached only for a present key, so a stored empty string is returned as such and not
    // replaced by the default.
    return m_settings.value(qKey(key)).toString().toStdString();
}

int IniSettingsManager::getInt(const std::string& key, int defaultValue) const
{
    bool ok = false;
    const int value = m_settings.value(qKey(key)).toInt(&ok);
    return ok ? value : defaultValue;
}

std::int64_t IniSettingsManager::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    bool ok = false;
    const qlonglong value = m_settings.value(qKey(key)).toLongLong(&ok);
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
    return m_settings.contains(qKey(key));
}

void IniSettingsManager::remove(const std::string& key)
{
    m_settings.remove(qKey(key));
    m_settings.sync();
}
