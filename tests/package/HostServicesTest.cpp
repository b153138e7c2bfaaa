/*
 * Exercises the services a host hands to the library, each through its public calls: settings,
 * customization values, links, event tracking, loading of the software OpenGL module, and
 * installation of translations. The program has two roles. Normally main creates the Qt
 * application, names it and runs the tests, and the settings and customization tests rely on those
 * names. When the variable in kLoadChild is set, main runs loadChild instead, which prints what it
 * got; the module test starts copies of this executable that way and compares their output.
 */
#include <TestEnvironment.h>

#include <OpenglSwitcherAPI/HostServices.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <dlfcn.h>

#include <cstdio>
#include <memory>

using namespace Zephra::App;

namespace {

// Only the presence of this variable matters, not its value. The module test sets it in the
// child's environment alone, so the parent never takes the child role itself.
const char* const kLoadChild = "OSA_HOST_SERVICES_LOAD_CHILD";

// What the library relies on of the settings: each value comes back from a fresh service over the
// same file, as after a restart of the host.
TEST(SettingsService, ValuesSurviveIntoAFreshServiceOverTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("host.ini"));
    {
        // The writer lives in a block of its own, so it is destroyed before the second service
        // opens the file. The values read below can't come from the first object.
        SettingsService settings(file);
        settings.setInt("openglFailureCount", 3);
        settings.setString("showSwitchDescription", "1");
        settings.setBool("flag", true);
        settings.setDouble("ratio", 0.25);
        // The cast comes before the shift because shifting a plain int by 40 is undefined. The
        // result, 1099511627776, doesn't fit in 32 bits, so a store that narrowed it would fail
        // the check below.
        settings.setInt64("big", std::int64_t(1) << 40);
        settings.setString("gone", "x");
        settings.remove("gone");
    }
    const SettingsService settings(file);
    EXPECT_EQ(settings.fileName(), file);
    EXPECT_EQ(settings.getInt("openglFailureCount", 0), 3);
    EXPECT_TRUE(settings.contains("showSwitchDescription"));
    EXPECT_EQ(settings.getString("showSwitchDescription", {}), "1");
    EXPECT_TRUE(settings.getBool("flag", false));
    EXPECT_DOUBLE_EQ(settings.getDouble("ratio", 0), 0.25);
    EXPECT_EQ(settings.getInt64("big", 0), std::int64_t(1) << 40);
    EXPECT_FALSE(settings.contains("gone"));
    // Six different keys were set and one was removed, which leaves five. A leftover "gone" or an
    // extra bookkeeping key would change the count.
    EXPECT_EQ(settings.keys().size(), 5u);
}

TEST(SettingsService, AbsentOrUnreadableValuesGiveTheDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsService settings(dir.filePath(QStringLiteral("host.ini")));
    settings.setString("text", "not a number");
    EXPECT_EQ(settings.getInt("absent", 0), 0);
    // The defaults 7, 8 and 0.5 are deliberately not zero: a failed text-to-number conversion in
    // Qt gives 0, so a zero default could not show that the default was really used.
    EXPECT_EQ(settings.getInt("text", 7), 7);
    EXPECT_EQ(settings.getInt64("text", 8), 8);
    EXPECT_DOUBLE_EQ(settings.getDouble("text", 0.5), 0.5);
    EXPECT_EQ(settings.getString("absent", "fallback"), "fallback");
    settings.clear();
    EXPECT_TRUE(settings.keys().empty());
}

// The default store is QSettings' own for the application's names.
TEST(SettingsService, DefaultStoreIsNamedAfterTheApplication)
{
    // Depends on main having set both names before the tests run: an empty name is contained in
    // every string, and the two checks would then pass whatever the path was.
    const SettingsService settings;
    EXPECT_TRUE(settings.fileName().contains(QCoreApplication::organizationName())) << qPrintable(settings.fileName());
    EXPECT_TRUE(settings.fileName().contains(QCoreApplication::applicationName())) << qPrintable(settings.fileName());
}

TEST(CustomizationService, GivesTheTwoValuesTheNamesOfTheApplicationAndEmptyRest)
{
    const CustomizationService customization(":/host/icon.png", "mailto:help@example.com");
    EXPECT_EQ(customization.windowIconPath(), ":/host/icon.png");
    EXPECT_EQ(customization.applicationIconPath(), ":/host/icon.png");
    EXPECT_EQ(customization.supportContact(), "mailto:help@example.com");
    EXPECT_EQ(customization.organizationName(), QCoreApplication::organizationName().toStdString());
    // Names set after the service was made are the ones it gives.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
    // The version is set after the service was constructed, so it has to be read at the time of
    // the call. It is process-wide state and stays "2.5" for tests that run later.
    EXPECT_EQ(customization.productVersion(), "2.5");
    EXPECT_EQ(customization.applicationName(), QCoreApplication::applicationName().toStdString());
    EXPECT_EQ(customization.homePageUrl(), "");
    EXPECT_EQ(customization.supportPhone(), "");
}

TEST(LinksService, AnswersFromItsTable)
{
    const LinksService links({{DriverUpdateGuideLinkId, QStringLiteral("https://example.com/gpu")},
                              {5, QStringLiteral("https://example.com/five")}});
    // The ids 6 and -1 are not in the table: both must report no link and give an empty address
    // instead of failing.
    const struct {
        int id;
        bool has;
        const char* address;
    } cases[] = {{DriverUpdateGuideLinkId, true, "https://example.com/gpu"}, {5, true, "https://example.com/five"},
                 {6, false, ""}, {-1, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(links.hasLink(c.id), c.has);
        EXPECT_EQ(links.getLink(c.id), QString::fromLatin1(c.address));
    }
}

TEST(TrackerAdapter, ForwardsEventsAndIsDeletedWithItsLastReference)
{
    // A probe for the function's lifetime: the lambda captures this pointer by value, so the use
    // count shows how many copies of the function exist besides the test's own reference.
    auto alive = std::make_shared<int>(0);
    std::vector<std::string> seen;
    {
        boost::intrusive_ptr<Zephra::Tracking::IApplicationTracker> tracker = TrackerAdapter::create(
            [alive, &seen](const std::string& event, const std::map<std::string, std::string>& parameters) {
                // The at() call throws when "RESULT" is missing, so the function accepts only
                // events that carry that parameter.
                seen.push_back(event + " " + parameters.at("RESULT"));
            });
        EXPECT_EQ(tracker->GetRefCount(), 1u);
        // The session and screen calls must not reach the function; the single entry expected in
        // seen at the end shows that only TrackEvent is forwarded.
        tracker->StartSession();
        tracker->TrackScreen("screen");
        tracker->TrackEvent("OGL_SWITCH_RESULT", {{"RESULT", "SWITCH_SUCCEEDED"}});
        // One reference is the test's and one belongs to the stored function, so create has left
        // no further copy behind.
        EXPECT_EQ(alive.use_count(), 2);
    }
    EXPECT_EQ(alive.use_count(), 1) << "the adapter and its function outlived the last reference";
    EXPECT_EQ(seen, (std::vector<std::string>{"OGL_SWITCH_RESULT SWITCH_SUCCEEDED"}));

    // A tracker without a function drops what it is given.
    TrackerAdapter::create({})->TrackEvent("OGL_SWITCH_RESULT", {});
}

// LoadSoftwareModule looks beside the running executable, so each case runs a copy of this program
// from a folder of its own, laid out as the case needs.
TEST(LoadSoftwareModule, LoadsTheModuleBesideTheExecutableByItsFullPath)
{
    enum class Module { None, Library, NotALibrary, Directory };
    // Each message is only the beginning of what the child prints, since a path or a loader error
    // may follow it. The folder case expects the same message as the case with no module: a
    // directory of the right name doesn't count as a module.
    const struct {
        const char* name;
        Module module;
        const char* message;
        bool loaded;
    } cases[] = {
        {"no module", Module::None, "no opengl32.dll next to the executable: the system OpenGL is used", false},
        {"a module", Module::Library, "loaded the software OpenGL module ", true},
        {"a file that is no library", Module::NotALibrary, "opengl32.dll is there but does not load: ", false},
        {"a folder of that name", Module::Directory, "no opengl32.dll next to the executable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("host"));
        // QFile::copy carries the permissions over, so the copy can be executed.
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
        const QString module = dir.filePath(QStringLiteral("opengl32.dll"));
        if (c.module == Module::Library) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_STANDIN_MODULE_PATH), module));
        }
        if (c.module == Module::NotALibrary) {
            // The file object is closed at the end of this block, so its bytes are on disk before
            // the child starts.
            QFile file(module);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file");
        }
        if (c.module == Module::Directory) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("opengl32.dll")));
        }

        QProcess child;
        // Starts from the parent's environment, so the child keeps settings such as library paths,
        // and adds just the variable that selects its role.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLoadChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(program, QStringList());
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << qPrintable(output) << qPrintable(QString::fromLocal8Bit(child.readAllStandardError()));
        EXPECT_TRUE(output.contains(QStringLiteral("message: ") + QLatin1String(c.message))) << qPrintable(output);
        // The canonical path is expected because the temporary folder may be reached through a
        // symbolic link.
        const QString returned = c.loaded ? QFileInfo(module).canonicalFilePath() : QString();
        // The trailing newline makes the empty case meaningful: without it, "returned: " would
        // match any path as well.
        EXPECT_TRUE(output.contains(QStringLiteral("returned: ") + returned + QLatin1Char('\n'))) << qPrintable(output);
        EXPECT_EQ(output.contains(QStringLiteral("module in the process: 1")), c.loaded) << qPrintable(output);
    }
}

// The child of the test above: loads before anything else, as a host's main does, and says what it got.
int loadChild()
{
    std::string message;
    const std::string path = LoadSoftwareModule(&message);
    std::printf("message: %s\nreturned: %s\n", message.c_str(), path.c_str());
    // RTLD_NOLOAD gives a handle only if the module is already in the process and never loads it,
    // so a 1 shows that LoadSoftwareModule left it loaded. An empty path means nothing was loaded
    // and skips the query.
    const bool inProcess = !path.empty() && dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    std::printf("module in the process: %d\n", inProcess ? 1 : 0);
    return 0;
}

} // namespace

// The library's catalogues as a host installs them: each shipped language answers for one of the
// library's texts, a regional locale takes its language's catalogue, and English has none.
TEST(InstallTranslations, EachShippedLanguageTranslatesTheLibrarysTexts)
{
    struct Case {
        const char* locale;
        const char* context;
        const char* source;
        const char* expected;  // nullptr: no catalogue, the source text stays
    };
    // de_AT is answered by the German catalogue, while pt_PT gets none although pt_BR has one: the
    // Brazilian texts are not used for another region.
    const Case cases[] = {
        {"de_DE", "OpenglErrorDialog", "Lumetra cannot start because your system does not support the necessary OpenGL version",
         "Lumetra kann nicht gestartet werden, weil Ihr System die erforderliche OpenGL-Version nicht unterstützt"},
        {"de_AT", "OpenglSwitchHelper", "Cancel", "Abbrechen"},
        {"fr_FR", "OpenglErrorDialog", "Download driver", "Télécharger le pilote"},
        {"es_ES", "OpenglErrorDialog", "Use software OpenGL", "Usar OpenGL por software"},
        {"it_IT", "OpenglErrorDialog", "Incompatible OpenGL version", "Versione di OpenGL non compatibile"},
        {"pt_BR", "QObject", "Downloading required modules. Completed %1 %. Please Wait.",
         "Baixando os módulos necessários. %1 % concluído. Aguarde."},
        {"ru_RU", "OpenglSwitchHelper", "OpenGL implementation change", "Смена реализации OpenGL"},
        {"pl_PL", "OpenglErrorDialog", "Please contact <a href=\"%1\" style=\"%2\">%3</a> to solve this problem.",
         "Aby rozwiązać ten problem, skontaktuj się z <a href=\"%1\" style=\"%2\">%3</a>."},
        {"ja_JP", "OpenglErrorDialog", "Lumetra cannot start because your OpenGL renderer is damaged",
         "OpenGL レンダラーが破損しているため、Lumetra を起動できません"},
        {"zh_CN", "", "No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.",
         "未找到 Internet 连接。要修复此错误，需要有效的 Internet 连接。请检查网络适配器设置。"},
        {"ko_KR", "OpenglSwitchHelper",
         "<b>In order to change OpenGL implementation application restart is needed</b><br>Do you want to continue?",
         "<b>OpenGL 구현을 변경하려면 응용 프로그램을 다시 시작해야 합니다</b><br>계속하시겠습니까?"},
        {"en_US", "OpenglSwitchHelper", "Cancel", nullptr},
        {"pt_PT", "OpenglSwitchHelper", "Cancel", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const bool installed = InstallTranslations(QLocale(QString::fromLatin1(c.locale)), QStringLiteral(OSA_CATALOGUES_DIR));
        EXPECT_EQ(installed, c.expected != nullptr);
        // With no translator installed, translate returns the source text, which is what the cases
        // without a catalogue expect.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.expected ? c.expected : c.source));
        // Deleting a QTranslator also removes it from the application. Otherwise an earlier
        // language would still answer in later cases, and "Cancel" under en_US could come back
        // translated.
        qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>());
    }
}

int main(int argc, char** argv)
{
    // Comes before the application object and the test framework exist, so the child's module load
    // is the first real work in its process.
    if (qEnvironmentVariableIsSet(kLoadChild))
        return loadChild();
    // Declared before the application, so it is in place when Qt starts and is destroyed after the
    // application is gone.
    OsaTest::IsolatedHome home;
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZephraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("HostServicesTest"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
