/*
 * Keeps typed settings in a QSettings object, with std::string keys and texts converted to and
 * from QString. Setters funnel through one store step that syncs at once, so a change does not
 * wait for Qt's own delayed write. Getters fall back on the caller's default, but they differ in
 * what counts as missing: the numeric ones also use it for a value that does not convert.
 */
#include <OpenglSwitcherAPI/HostServices.h>

namespace Zephra::App {

namespace {

QString qKey(const std::string& key)
{
    return QString::fromStdString(key);
}

} // namespace

SettingsService::SettingsService() = default;

// Given a path, the settings live in that file as INI on every platform instead of in the native
// store.
SettingsService::SettingsService(const QString& iniFilePath)
    : m_settings(iniFilePath, QSettings::IniFormat)
{
}

void SettingsService::store(const std::string& key, const QVariant& value)
{
    m_settings.setValue(qKey(key), value);
    m_settings.sync();
}

void SettingsService::setBool(const std::string& key, bool value)
{
    store(key, value);
}

void SettingsService::setDouble(const std::string& key, double value)
{
    store(key, value);
}

void SettingsService::setInt(const std::string& key, int value)
{
    store(key, value);
}

void SettingsService::setString(const std::string& key, const std::string& value)
{
    store(key, QString::fromStdString(value));
}

void SettingsService::setInt64(const std::string& key, std::int64_t value)
{
    // On platforms where std::int64_t is long, QVariant has no exact constructor for it and the
    // call would be ambiguous; qlonglong has one.
    store(key, static_cast<qlonglong>(value));
}

bool SettingsService::getBool(const std::string& key, bool defaultValue) const
{
    // The default covers an absent key only. A stored text always converts: empty, "0" and "false"
    // read as false, and anything else, such as "abc", as true.
    return m_settings.value(qKey(key), defaultValue).toBool();
}

double SettingsService::getDouble(const std::string& key, double defaultValue) const
{
    bool ok = false;
    // An absent key yields an invalid QVariant, whose conversion leaves ok false just as an
    // unreadable text does, so one test covers both.
    const double value = m_settings.value(qKey(key)).toDouble(&ok);
    return ok ? value : defaultValue;
}

std::string SettingsService::getString(const std::string& key, const std::string& defaultValue) const
{
    // Tested by presence and not by content, so a text stored empty comes back empty instead of as
    // the default.
    if (!m_settings.contains(qKey(key)))
        return defaultValue;
    return m_settings.value(qKey(key)).toString().toStdString();
}

int SettingsService::getInt(const std::string& key, int defaultValue) const
{
    bool ok = false;
    // A stored text of "3000000000" does not fit an int, so ok is false and the default is
    // returned; getInt64 reads the same text in full.
    const int value = m_settings.value(qKey(key)).toInt(&ok);
    return ok ? value : defaultValue;
}

std::int64_t SettingsService::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    bool ok = false;
    const qlonglong value = m_settings.value(qKey(key)).toLongLong(&ok);
    return ok ? value : defaultValue;
}

std::vector<std::string> SettingsService::keys() const
{
    std::vector<std::string> result;
    for (const QString& key : m_settings.allKeys())
        result.push_back(key.toStdString());
    return result;
}

void SettingsService::sync()
{
    m_settings.sync();
}

void SettingsService::clear()
{
    m_settings.clear();
    m_settings.sync();
}

bool SettingsService::contains(const std::string& key) const
{
    return m_settings.contains(qKey(key));
}

void SettingsService::remove(const std::string& key)
{
    // QSettings removes the keys below this one as well: removing "a" also drops "a/b".
    m_settings.remove(qKey(key));
    m_settings.sync();
}

} // namespace Zephra::App
