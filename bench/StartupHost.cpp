// The smallest host of the library: the reference program plus InitializeOpengl with in-memory
// services, and nothing else (no glog start, no settings file).
// Usage: osa_bench_startup_host <strategy number> | linked-only; exits 0 when the check returned Ok.
// "linked-only" loads the library and does not call it: what linking it costs a host by itself.

#include <ICustomizationManager.h>
#include <ILinksManager.h>
#include <ISettingsManager.h>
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

class Settings : public ISettingsManager
{
public:
    void setBool(const std::string& key, bool value) override { m_values[key] = value ? "1" : "0"; }
    void setDouble(const std::string& key, double value) override { m_values[key] = std::to_string(value); }
    void setInt(const std::string& key, int value) override { m_values[key] = std::to_string(value); }
    void setString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    void setInt64(const std::string& key, std::int64_t value) override { m_values[key] = std::to_string(value); }
    bool getBool(const std::string& key, bool defaultValue) const override
    {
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
        return contains(key) ? std::atoi(m_values.at(key).c_str()) : defaultValue;
    }
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const override
    {
        return contains(key) ? std::atoll(m_values.at(key).c_str()) : defaultValue;
    }
    std::vector<std::string> keys() const override
    {
        std::vector<std::string> result;
        for (const auto& value : m_values)
            result.push_back(value.first);
        return result;
    }
    void sync() override {}
    void clear() override { m_values.clear(); }
    bool contains(const std::string& key) const override { return m_values.count(key) != 0; }
    void remove(const std::string& key) override { m_values.erase(key); }

private:
    std::map<std::string, std::string> m_values;
};

class Customization : public ICustomizationManager
{
public:
    std::string applicationName() const override { return "StartupHost"; }
    std::string applicationDisplayName() const override { return "Startup Host"; }
    std::string organizationName() const override { return "ZephraBench"; }
    std::string organizationDomain() const override { return {}; }
    std::string productVersion() const override { return {}; }
    std::string productEdition() const override { return {}; }
    std::string productFamily() const override { return {}; }
    std::string copyrightNotice() const override { return {}; }
    std::string licenseText() const override { return {}; }
    std::string homePageUrl() const override { return {}; }
    std::string updateUrl() const override { return {}; }
    std::string privacyPolicyUrl() const override { return {}; }
    std::string termsOfUseUrl() const override { return {}; }
    std::string feedbackUrl() const override { return {}; }
    std::string forumUrl() const override { return {}; }
    std::string knowledgeBaseUrl() const override { return {}; }
    std::string releaseNotesUrl() const override { return {}; }
    std::string documentationUrl() const override { return {}; }
    std::string tutorialUrl() const override { return {}; }
    std::string registrationUrl() const override { return {}; }
    std::string purchaseUrl() const override { return {}; }
    std::string accountUrl() const override { return {}; }
    std::string splashImagePath() const override { return {}; }
    std::string aboutImagePath() const override { return {}; }
    std::string windowIconPath() const override { return {}; }
    std::string applicationIconPath() const override { return {}; }
    std::string trayIconPath() const override { return {}; }
    std::string styleSheetPath() const override { return {}; }
    std::string colorScheme() const override { return {}; }
    std::string fontFamily() const override { return {}; }
    std::string themeName() const override { return {}; }
    std::string supportPhone() const override { return {}; }
    std::string supportHours() const override { return {}; }
    std::string supportContact() const override { return "mailto:support@zephra.example"; }
};

class Links : public ILinksManager
{
public:
    bool hasLink(int linkId) const override { return linkId == DriverUpdateGuideLinkId; }
    QString getLink(int linkId) const override
    {
        return hasLink(linkId) ? QStringLiteral("https://zephra.example/drivers") : QString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZephraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("StartupHost"));
    const bool linkedOnly = argc > 1 && std::strcmp(argv[1], "linked-only") == 0;
    const auto strategy = static_cast<InitializationStrategy>(argc > 1 ? std::atoi(argv[1]) : 0);
    const OpenglStatus status =
        linkedOnly ? OpenglStatus::Ok
                   : InitializeOpengl(std::make_shared<Settings>(), std::make_shared<Customization>(),
                                      std::make_shared<Links>(), nullptr, strategy);

    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return 2;
    const auto* version = reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
    std::printf("%s\n", version ? version : "");
    return status == OpenglStatus::Ok && version ? 0 : 1;
}
