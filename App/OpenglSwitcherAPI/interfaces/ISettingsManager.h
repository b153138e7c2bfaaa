#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zephra::App {

// The host's persistent store of named values. The library calls setInt, setString, getInt,
// contains and remove; the remaining operations complete the host's interface.
class ISettingsManager
{
public:
    virtual ~ISettingsManager() = default;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setInt64(const std::string& key, std::int64_t value) = 0;
    virtual bool getBool(const std::string& key, bool defaultValue) const = 0;
    virtual double getDouble(const std::string& key, double defaultValue) const = 0;
    virtual std::string getString(const std::string& key, const std::string& defaultValue) const = 0;
    virtual int getInt(const std::string& key, int defaultValue) const = 0;
    virtual std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const = 0;
    virtual std::vector<std::string> keys() const = 0;
    virtual void sync() = 0;
    virtual void clear() = 0;
    virtual bool contains(const std::string& key) const = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace Zephra::App
