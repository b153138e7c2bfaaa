#pragma once

#include <BlankCustomization.h>
#include <ICustomizationManager.h>
#include <ILinksManager.h>
#include <ISettingsManager.h>
#include <OpenglSwitcherAPI/HostServices.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace OsaScenario {

// The package's own settings service, in an INI file, so that a later start of the host sees what
// an earlier one stored; with the test's two additions.
class IniSettingsManager : public Zephra::App::SettingsService
{
public:
    explicit IniSettingsManager(const QString& path) : SettingsService(path) {}

    int getInt(const std::string& key, int defaultValue) const override;

    // Every stored value as text, for the host's report.
    QJsonObject snapshot() const;

    // Makes getInt throw, to show that the library lets a service's exception through.
    void setThrowOnGetInt(bool enabled) { m_throwOnGetInt = enabled; }

private:
    bool m_throwOnGetInt = false;
};

// Settings kept in memory only, for measurements that must not time the host's disk.
class MemorySettingsManager : public Zephra::App::ISettingsManager
{
public:
    void setBool(const std::string& key, bool value) override { m_values[key] = value ? "true" : "false"; }
    void setDouble(const std::string& key, double value) override { m_values[key] = std::to_string(value); }
    void setInt(const std::string& key, int value) override { m_values[key] = std::to_string(value); }
    void setString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    void setInt64(const std::string& key, std::int64_t value) override { m_values[key] = std::to_string(value); }
    bool getBool(const std::string& key, bool defaultValue) const override;
    double getDouble(const std::string& key, double defaultValue) const override;
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    int getInt(const std::string& key, int defaultValue) const override;
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const override;
    std::vector<std::string> keys() const override;
    void sync() override {}
    void clear() override { m_values.clear(); }
    bool contains(const std::string& key) const override { return m_values.count(key) != 0; }
    void remove(const std::string& key) override { m_values.erase(key); }

private:
    std::map<std::string, std::string> m_values;
};

class ScenarioCustomization : public OsaTest::BlankCustomization
{
public:
    ScenarioCustomization(std::string iconPath, std::string supportContact);

    std::string applicationName() const override { return "ScenarioHost"; }
    std::string applicationDisplayName() const override { return "Scenario Host"; }
    std::string organizationName() const override { return "ZephraTest"; }
    std::string productVersion() const override { return "1.0"; }
    std::string windowIconPath() const override { return m_iconPath; }
    std::string applicationIconPath() const override { return m_iconPath; }
    std::string supportContact() const override { return m_supportContact; }

private:
    std::string m_iconPath;
    std::string m_supportContact;
};

class ScenarioLinks : public Zephra::App::ILinksManager
{
public:
    explicit ScenarioLinks(std::map<int, QString> links);

    bool hasLink(int linkId) const override;
    QString getLink(int linkId) const override;

private:
    std::map<int, QString> m_links;
};

struct ScenarioServices
{
    std::shared_ptr<IniSettingsManager> settings;
    std::shared_ptr<ScenarioCustomization> customization;
    std::shared_ptr<ScenarioLinks> links;
};

// Builds the three services from "--settings PATH", "--window-icon PATH", "--support-contact TEXT" and
// "--driver-link URL" (the address of link 73).
ScenarioServices makeServices(const QStringList& args);

} // namespace OsaScenario
