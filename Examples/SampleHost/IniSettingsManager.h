/*
 * Puts a QSettings object in INI format behind the ISettingsManager interface, with std::string
 * keys and values outside and Qt types inside. Each change reaches the file before the call
 * returns, so callers need no sync of their own after a set, remove or clear.
 */
#pragma once

#include <ISettingsManager.h>

#include <QSettings>

// The host's settings: an INI file in the host's configuration folder, so values survive restarts.
class IniSettingsManager : public Zephra::App::ISettingsManager
{
public:
    explicit IniSettingsManager(const QString& filePath);

    QString filePath() const { return m_settings.fileName(); }

    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setInt64(const std::string& key, std::int64_t value) override;
    bool getBool(const std::string& key, bool defaultValue) const override;
    double getDouble(const std::string& key, double defaultValue) const override;
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    // The default is returned for a missing key and also for text that is no number or does not
    // fit an int.
    int getInt(const std::string& key, int defaultValue) const override;
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const override;
    std::vector<std::string> keys() const override;
    void sync() override;
    void clear() override;
    bool contains(const std::string& key) const override;
    // QSettings also removes the keys below this one, so removing "a" takes "a/b" with it.
    void remove(const std::string& key) override;

private:
    void store(const std::string& key, const QVariant& value);

    mutable QSettings m_settings;
};
