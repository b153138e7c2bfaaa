#pragma once

// Ready-made host services for InitializeOpengl and the switcher, in a library of their own
// (OpenglSwitcherAPI::HostServices) that the core does not use: a host takes them or writes its own.

#include "IApplicationTracker.h"
#include "ICustomizationManager.h"
#include "ILinksManager.h"
#include "ISettingsManager.h"
#include "RefCountImpl.h"

#include <boost/intrusive_ptr.hpp>

#include <QLocale>
#include <QSettings>
#include <QString>

#include <functional>
#include <map>
#include <string>

namespace Zephra::App {

/// Loads "opengl32.dll" from the executable's folder by its full path, so that the process runs on
/// the software implementation once a switch has put it there. Call it first in main(), before
/// QApplication: Qt must find the module loaded when it first looks for OpenGL. On Windows it does
/// nothing, because the loader takes the module from the executable's folder by itself. Returns the
/// path loaded, or an empty string; message (may be null) receives what happened, in a sentence.
std::string LoadSoftwareModule(std::string* message = nullptr);

/// Installs the library's catalogue for @p locale, OpenglSwitcherAPI_<lang>.qm from @p folder (by
/// default "translations" beside the executable, where opengl_switcher_deploy puts the package's),
/// so that its dialogs speak the user's language; and Qt's own qtbase_<lang>.qm, from Qt's
/// translations folder or else from @p folder, so that the standard buttons do too. Call it after
/// QApplication exists and before InitializeOpengl; a catalogue installed later (the host's own)
/// takes precedence. Returns false when there is no catalogue of the library for that language
/// (English, the source language, included): its dialogs then stay in English.
bool InstallTranslations(const QLocale& locale = QLocale::system(), const QString& folder = QString());

/// Settings kept by QSettings: by default the store of QCoreApplication's organization and application
/// name, or an INI file. Every change is written at once, because the host may be restarted or ended
/// right after a switch.
class SettingsService : public ISettingsManager
{
public:
    /// Uses QCoreApplication's organization and application name; set them before constructing.
    SettingsService();
    /// Uses the INI file at @p iniFilePath, created on the first change.
    explicit SettingsService(const QString& iniFilePath);

    /// The file or registry path where the settings are kept.
    QString fileName() const { return m_settings.fileName(); }

    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setInt64(const std::string& key, std::int64_t value) override;
    bool getBool(const std::string& key, bool defaultValue) const override;
    double getDouble(const std::string& key, double defaultValue) const override;
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    int getInt(const std::string& key, int defaultValue) const override;
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const override;
    std::vector<std::string> keys() const override;
    void sync() override;
    void clear() override;
    bool contains(const std::string& key) const override;
    void remove(const std::string& key) override;

private:
    void store(const std::string& key, const QVariant& value);

    mutable QSettings m_settings;
};

/// Branding from the two values the library shows: the window icon of its dialogs (a file or Qt
/// resource path) and the support contact (a "mailto:" or web address). The names and the version come
/// from QCoreApplication when asked; the icon paths are the window icon; every other value is empty.
class CustomizationService : public ICustomizationManager
{
public:
    /// @p windowIconPath names the dialogs' window icon; @p supportContact is the support address.
    CustomizationService(std::string windowIconPath, std::string supportContact);

    std::string applicationName() const override;
    std::string applicationDisplayName() const override;
    std::string organizationName() const override;
    std::string organizationDomain() const override;
    std::string productVersion() const override;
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
    std::string windowIconPath() const override { return m_windowIconPath; }
    std::string applicationIconPath() const override { return m_windowIconPath; }
    std::string trayIconPath() const override { return m_windowIconPath; }
    std::string styleSheetPath() const override { return {}; }
    std::string colorScheme() const override { return {}; }
    std::string fontFamily() const override { return {}; }
    std::string themeName() const override { return {}; }
    std::string supportPhone() const override { return {}; }
    std::string supportHours() const override { return {}; }
    std::string supportContact() const override { return m_supportContact; }

private:
    std::string m_windowIconPath;
    std::string m_supportContact;
};

/// The host's links from a table of identifiers and addresses; an identifier not in it has no link
/// and an empty address. The library asks for DriverUpdateGuideLinkId.
class LinksService : public ILinksManager
{
public:
    /// @p links maps link identifiers, such as DriverUpdateGuideLinkId, to addresses.
    explicit LinksService(std::map<int, QString> links);

    bool hasLink(int linkId) const override;
    QString getLink(int linkId) const override;

private:
    std::map<int, QString> m_links;
};

/// A usage tracker that hands every event, such as "OGL_SWITCH_RESULT" with its "RESULT", to a
/// function; sessions, screens and user properties are dropped. Make one with create: it is
/// reference-counted and deleted with its last boost::intrusive_ptr.
class TrackerAdapter final : public Tracking::IApplicationTracker
{
public:
    /// Receives each event's name and parameters, on the thread that tracked it.
    using EventHandler = std::function<void(const std::string& eventName,
                                            const std::map<std::string, std::string>& parameters)>;

    /// A new tracker that forwards to @p onEvent; pass it to switchImplementation.
    static boost::intrusive_ptr<Tracking::IApplicationTracker> create(EventHandler onEvent);

    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    void StartSession() override {}
    void EndSession() override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void TrackScreen(const std::string&) override {}
    void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;

private:
    explicit TrackerAdapter(EventHandler onEvent);
    ~TrackerAdapter() override = default;

    RefCountImpl m_refCount;
    EventHandler m_onEvent;
};

} // namespace Zephra::App
