// The smallest host of the library: the reference program plus InitializeOpengl with in-memory
// services, and nothing else (no glog start, no settings file).
// Usage: osa_bench_startup_host <strategy number> | linked-only; exits 0 when the check returned Ok.
// "linked-only" loads the library and does not call it: what linking it costs a host by itself.

#include <ISettingsManager.h>
#include <HostServices.h>
#include <OpenglSwitcherAPI.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

using namespace Zephra::App;

// Keeps every setting as text in one map for the life of the process, so nothing is read from or
// written to disk. Setters overwrite an earlier value of any type, and typed getters parse the
// text on each call, returning the caller's default only when the key is absent.
class Settings : public ISettingsManager
{
public:
    // Booleans share their spelling with integers: a key set with setInt to 1 reads as true
    // through getBool, while 2 reads as false.
    void setBool(const std::string& key, bool value) override { m_values[key] = value ? "1" : "0"; }
    // std::to_string writes six decimals, so 0.5 is held as "0.500000".
    void setDouble(const std::string& key, double value) override { m_values[key] = std::to_string(value); }
    void setInt(const std::string& key, int value) override { m_values[key] = std::to_string(value); }
    void setString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    void setInt64(const std::string& key, std::int64_t value) override { m_values[key] = std::to_string(value); }
    bool getBool(const std::string& key, bool defaultValue) const override
    {
        // The check comes first because at() throws for a missing key; operator[] would insert one
        // and cannot be used in a const method.
        return contains(key) ? m_values.at(key) == "1" : defaultValue;
    }
    double getDouble(const std::string& key, double defaultValue) const override
    {
        return contains(key) ? std::atof(m_values.at(key).c_str()) : defaultValue;
    }
    std::string getString(const std::string& key, const std::string& defaultValue) const override
    {
        return contains(key) ? m_values.at(key) : defaultValue;
    }
    int getInt(const std::string& key, int defaultValue) const override
    {
        // Text that does not start with a number gives 0 here, not the default, because the key
        // exists.
        return contains(key) ? std::atoi(m_values.at(key).c_str()) : defaultValue;
    }
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const override
    {
        return contains(key) ? std::atoll(m_values.at(key).c_str()) : defaultValue;
    }
    std::vector<std::string> keys() const override
    {
        // The map is ordered, so the names come out sorted and without duplicates.
        std::vector<std::string> result;
        for (const auto& value : m_values)
            result.push_back(value.first);
        return result;
    }
    // Nothing to write out: the map is the only store.
    void sync() override {}
    void clear() override { m_values.clear(); }
    bool contains(const std::string& key) const override { return m_values.count(key) != 0; }
    void remove(const std::string& key) override { m_values.erase(key); }

private:
    std::map<std::string, std::string> m_values;
};

} // namespace

// Runs the check, or skips it for "linked-only", then makes an OpenGL context of its own in both
// cases, so that the runs differ only by the call. Exits 2 when no context can be made current, 1
// when the check did not return Ok or no version string came back, and 0 otherwise.
int main(int argc, char** argv)
{
    // Must exist before the surface and context below, which need the platform plugin it loads.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZephraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("StartupHost"));
    const bool linkedOnly = argc > 1 && std::strcmp(argv[1], "linked-only") == 0;
    // No argument means strategy 0. "linked-only" also parses to 0, but the value is then not
    // used.
    const auto strategy = static_cast<InitializationStrategy>(argc > 1 ? std::atoi(argv[1]) : 0);
    const OpenglStatus status =
        linkedOnly ? OpenglStatus::Ok
                   : InitializeOpengl(std::make_shared<Settings>(),
                                      std::make_shared<CustomizationService>("", "mailto:support@zephra.example"),
                                      std::make_shared<LinksService>(std::map<int, QString>{
                                          {DriverUpdateGuideLinkId, QStringLiteral("https://zephra.example/drivers")}}),
                                      nullptr, strategy);

    QOpenGLContext context;
    QOffscreenSurface surface;
    // An offscreen surface has to be created before a context can be made current on it.
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return 2;
    // glGetString answers only with a current context, and may return null, hence the guards
    // below.
    const auto* version = reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
    std::printf("%s\n", version ? version : "");
    // The status is looked at only here, so a failed check still pays for the context and prints
    // the version before exiting with 1.
    return status == OpenglStatus::Ok && version ? 0 : 1;
}
