#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zephra::App {

/// The host's persistent store of named values, keys and texts in UTF-8. The host implements it and
/// hands it to InitializeOpengl() and CollectOpenglDiagnostics(); the library calls setInt(),
/// setString(), getInt(), contains() and remove(), the remaining operations complete the host's
/// interface.
class ISettingsManager
{
public:
    /// Destroyed by the host that owns it.
    virtual ~ISettingsManager() = default;
    /// Stores a flag under @p key. Not called by the library.
    virtual void setBool(const std::string& key, bool value) = 0;
    /// Stores a number under @p key. Not called by the library.
    virtual void setDouble(const std::string& key, double value) = 0;
    /// Stores @p value under @p key, also across runs of the host. The library stores the failure count "openglFailureCount" at the end of every start-up check.
    virtual void setInt(const std::string& key, int value) = 0;
    /// Stores @p value under @p key across runs; afterwards contains() of the key is true. The library stores "1" under "showSwitchDescription" when it requests a switch.
    virtual void setString(const std::string& key, const std::string& value) = 0;
    /// Stores a 64-bit integer under @p key. Not called by the library.
    virtual void setInt64(const std::string& key, std::int64_t value) = 0;
    /// The flag under @p key, or @p defaultValue. Not called by the library.
    virtual bool getBool(const std::string& key, bool defaultValue) const = 0;
    /// The number under @p key, or @p defaultValue. Not called by the library.
    virtual double getDouble(const std::string& key, double defaultValue) const = 0;
    /// The text under @p key, or @p defaultValue. Not called by the library.
    virtual std::string getString(const std::string& key, const std::string& defaultValue) const = 0;
    /// The integer last stored under @p key, or @p defaultValue when the key holds nothing. The library reads "openglFailureCount" after a failed probe.
    virtual int getInt(const std::string& key, int defaultValue) const = 0;
    /// The 64-bit integer under @p key, or @p defaultValue. Not called by the library.
    virtual std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const = 0;
    /// Every key that holds a value. Not called by the library.
    virtual std::vector<std::string> keys() const = 0;
    /// Writes pending changes to the store. Not called by the library.
    virtual void sync() = 0;
    /// Removes every value. Not called by the library.
    virtual void clear() = 0;
    /// True while a value is stored under @p key. The library asks for "showSwitchDescription" after a passed probe.
    virtual bool contains(const std::string& key) const = 0;
    /// Removes the value under @p key; contains() is false afterwards. The library removes "showSwitchDescription" before it shows the notice after a switch.
    virtual void remove(const std::string& key) = 0;
};

} // namespace Zephra::App
