#include <LocalHttpServer.h>
#include <NginxServer.h>
#include <XvfbDisplay.h>

#include "ConsumerSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTimer>

#include <memory>
#include <vector>

using namespace OsaPackageTest;

namespace {

// One installed tree for the whole suite, installed into one folder and then moved to another,
// so that every test also shows the package is relocatable.
class Package : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        const QString staging = s_dir->filePath(QStringLiteral("staging"));
        const ProcessResult install = run(QStringLiteral(OSA_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(OSA_BUILD_DIR), QStringLiteral("--prefix"), staging},
                                environment());
        s_installOutput = install.output;
        ASSERT_EQ(install.exitCode, 0) << qPrintable(install.output);
        ASSERT_TRUE(QDir().rename(staging, prefix()));
    }

    static void TearDownTestSuite() { s_dir.reset(); }

protected:
    static QString prefix() { return s_dir->filePath(QStringLiteral("prefix")); }

    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = s_dir->filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The consumer must find everything through the package, not through this build's settings.
        env.remove(QStringLiteral("CMAKE_PREFIX_PATH"));
        return env;
    }

    static ProcessResult configureConsumer(const QString& buildDir, const QString& wantedVersion,
                                           const QStringList& extraArguments = {})
    {
        QStringList arguments{QStringLiteral("-S"), QStringLiteral(OSA_CONSUMER_SOURCE_DIR),
                              QStringLiteral("-B"), buildDir,
                              QStringLiteral("-G"), QStringLiteral(OSA_CMAKE_GENERATOR),
                              QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix(),
                              QStringLiteral("-DCMAKE_CXX_COMPILER=") + QStringLiteral(OSA_CXX_COMPILER),
                              QStringLiteral("-DCMAKE_BUILD_TYPE=") + QStringLiteral(OSA_BUILD_TYPE),
                              QStringLiteral("-DOSA_WANTED_VERSION=") + wantedVersion};
        if (!QStringLiteral(OSA_MAKE_PROGRAM).isEmpty())
            arguments << QStringLiteral("-DCMAKE_MAKE_PROGRAM=") + QStringLiteral(OSA_MAKE_PROGRAM);
        const QString flags = QStringLiteral(OSA_CONSUMER_FLAGS);
        if (!flags.isEmpty())
            arguments << QStringLiteral("-DCMAKE_CXX_FLAGS=") + flags << QStringLiteral("-DCMAKE_EXE_LINKER_FLAGS=") + flags;
        return run(QStringLiteral(OSA_CMAKE_COMMAND), arguments + extraArguments, environment());
    }

    static QString consumerFlags() { return QStringLiteral(OSA_CONSUMER_FLAGS); }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_installOutput;
};

std::unique_ptr<QTemporaryDir> Package::s_dir;
QString Package::s_installOutput;

TEST_F(Package, InstallsHeadersLibrariesSwitcherProgramTemplateAndConfig)
{
    const QString lib = QStringLiteral(OSA_INSTALL_LIBDIR);
    const QStringList expected{
        lib + QStringLiteral("/libOpenglSwitcherHostServices.a"),
        lib + QStringLiteral("/pkgconfig/OpenglSwitcherAPI.pc"),
        lib + QStringLiteral("/pkgconfig/OpenglSwitcherHostServices.pc"),
        lib + QStringLiteral("/libOpenglSwitcherAPI.so.") + QStringLiteral(OSA_PROJECT_VERSION),
        lib + QStringLiteral("/libOpenglSwitcherAPI.so"),
        lib + QStringLiteral("/libZephraBase.so"),
        lib + QStringLiteral("/libZephraTelemetry.so"),
        lib + QStringLiteral("/libZephraRenderProbe.so"),
        lib + QStringLiteral("/libZephraHostKit.so"),
        lib + QStringLiteral("/libZQtUtil.so"),
        lib + QStringLiteral("/libZQtDownloadManager.so"),
        lib + QStringLiteral("/libZephraWidget.so"),
        QStringLiteral("bin/OpenglSwitcher.exe"),
        QStringLiteral("bin/OpenglProbe.exe"),
        QStringLiteral("bin/opengl-switcher-pack-module"),
        QStringLiteral("share/OpenglSwitcherAPI/translations/OpenglSwitcherAPI.ts"),
        QStringLiteral("share/OpenglSwitcherAPI/translations/OpenglSwitcherAPI_de.qm"),
        QStringLiteral("share/OpenglSwitcherAPI/translations/OpenglSwitcherAPI_zh_CN.qm"),
        QStringLiteral("share/doc/OpenglSwitcherAPI/api/index.html"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPIConfig.cmake"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPIConfigVersion.cmake"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPITargets.cmake"),
    };
    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(file)).isFile()) << "missing " << qPrintable(file);
    EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(QStringLiteral("bin/OpenglSwitcher.exe"))).isExecutable());
    EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(QStringLiteral("bin/OpenglProbe.exe"))).isExecutable());

    // One folder of headers, holding what the public headers reach and nothing else.
    QStringList headers;
    QDirIterator it(QDir(prefix()).filePath(QStringLiteral("include")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        headers << QDir(prefix()).relativeFilePath(it.next());
    headers.sort();
    QStringList expectedHeaders;
    for (const char* name : {"HostServices.h", "IApplicationTracker.h", "ICustomizationManager.h", "ILinksManager.h",
                             "IRefCountable.h", "ISettingsManager.h", "OpenglSwitcherAPI.h", "OpenglSwitcherAPIExport.h",
                             "RefCountImpl.h", "ZephraBaseExport.h"})
        expectedHeaders << QStringLiteral("include/OpenglSwitcherAPI/") + QLatin1String(name);
    EXPECT_EQ(headers, expectedHeaders);

    // Test programs, the sample host and build-tree files stay out of the package.
    EXPECT_EQ(QDir(QDir(prefix()).filePath(QStringLiteral("bin"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("opengl-switcher-brand"), QStringLiteral("opengl-switcher-pack-module"),
                           QStringLiteral("OpenglProbe.exe"), QStringLiteral("OpenglSwitcher.exe")}));
    EXPECT_FALSE(s_installOutput.contains(QStringLiteral(OSA_BUILD_DIR) + QStringLiteral("/lib")))
        << "a build-tree path is installed:\n" << qPrintable(s_installOutput);
}

// An installed program may run elevated in a folder the user chose: none of the installed files
// looks for libraries in the working folder.
TEST_F(Package, NoInstalledSearchPathReadsTheWorkingFolder)
{
    const ProcessResult check = run(QStringLiteral("bash"), {QStringLiteral(OSA_CHECK_RUNPATH), prefix()}, environment());
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
}

TEST_F(Package, ConsumerProjectBuildsAndRunsAgainstTheInstalledTree)
{
    const QString buildDir = s_dir->filePath(QStringLiteral("consumer-build"));
    const ProcessResult configure = configureConsumer(buildDir, QStringLiteral("1.0"));
    ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);

    const ProcessResult build = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), buildDir}, environment());
    ASSERT_EQ(build.exitCode, 0) << qPrintable(build.output);

    const QString consumer = QDir(buildDir).filePath(QStringLiteral("consumer"));
    const ProcessResult consumerRun = run(consumer, {}, environment(), buildDir);
    ASSERT_EQ(consumerRun.exitCode, 0) << qPrintable(consumerRun.output);
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("requested None\n"))) << qPrintable(consumerRun.output);
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("requested after request Software\n")));
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("current System\n")));
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("software module present 0\n")));
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("switcher program present 1\n")));
    EXPECT_TRUE(consumerRun.output.contains(QStringLiteral("switcher references 1\n")));

    // The consumer runs on the installed library, not on this build tree's copy.
    const ProcessResult libraries = run(QStringLiteral("ldd"), {consumer}, environment());
    EXPECT_TRUE(libraries.output.contains(prefix() + QLatin1Char('/') + QStringLiteral(OSA_INSTALL_LIBDIR)
                                          + QStringLiteral("/libOpenglSwitcherAPI.so")))
        << qPrintable(libraries.output);
    EXPECT_FALSE(libraries.output.contains(QStringLiteral(OSA_BUILD_DIR) + QLatin1Char('/'))) << qPrintable(libraries.output);
    // The package names the Qt it was built with, so the host's own Qt is that one and no other.
    EXPECT_TRUE(libraries.output.contains(QStringLiteral("libQt%1Core.so").arg(OSA_QT_MAJOR))) << qPrintable(libraries.output);
    EXPECT_FALSE(libraries.output.contains(QStringLiteral("libQt%1Core.so").arg(OSA_QT_MAJOR == 5 ? 6 : 5)))
        << qPrintable(libraries.output);

    QFile translations(QDir(buildDir).filePath(QStringLiteral("translations-dir.txt")));
    ASSERT_TRUE(translations.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QFileInfo(QDir(QString::fromUtf8(translations.readAll())).filePath(QStringLiteral("OpenglSwitcherAPI.ts"))).isFile());
}

// Hosts that keep to Qt's versioned target names (Qt6::Widgets) switch the versionless ones off.
TEST_F(Package, ConsumerBuildsWithQtsVersionlessNamesSwitchedOff)
{
    const QString buildDir = s_dir->filePath(QStringLiteral("consumer-versioned"));
    const ProcessResult configure =
        configureConsumer(buildDir, QStringLiteral("1.0"), {QStringLiteral("-DQT_NO_CREATE_VERSIONLESS_TARGETS=ON")});
    ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);
    const ProcessResult build = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), buildDir}, environment());
    EXPECT_EQ(build.exitCode, 0) << qPrintable(build.output);
}

// Host projects as Qt developers write them, configured (and, where they must, built and run)
// against the installed package: the components asked for by habit, a wrong component, and an
// application with an old cmake_minimum_required, AUTOMOC and the plain target_link_libraries form
// that brands the dialogs, starts glog and installs the translations.
TEST_F(Package, HostProjectsConfigureAsWritten)
{
    struct Case {
        const char* name;
        const char* project;      // after project() and C++17
        int exitCode;             // of the configure
        QStringList expected;     // in the configure's output
        QStringList unexpected;
        bool buildAndRun;         // main.cpp below, run with LANG=de_DE.UTF-8
    };
    const Case cases[] = {
        {"components as Qt developers ask for them",
         "find_package(OpenglSwitcherAPI 1.0 REQUIRED COMPONENTS HostServices OpenglSwitcherAPI)\n", 0, {}, {}, false},
        {"a component the package does not have",
         "find_package(OpenglSwitcherAPI 1.0 REQUIRED COMPONENTS HostServices Widgets)\n", 1,
         {QStringLiteral("OpenglSwitcherAPI has no component Widgets"),
          QStringLiteral("find_package(OpenglSwitcherAPI 1.0 REQUIRED COMPONENTS HostServices)")}, {}, false},
        {"an old application: policies of CMake 3.0, AUTOMOC, the plain signature",
         "set(CMAKE_AUTOMOC ON)\n"
         "find_package(OpenglSwitcherAPI 1.0 REQUIRED COMPONENTS HostServices)\n"
         "add_executable(oldhost main.cpp)\n"
         "target_link_libraries(oldhost OpenglSwitcherAPI::OpenglSwitcherAPI OpenglSwitcherAPI::HostServices)\n"
         "opengl_switcher_add_branding(TARGET oldhost NAME \"Old Host\")\n"
         "opengl_switcher_deploy(TARGET oldhost)\n",
         0, {}, {QStringLiteral("CMP0053"), QStringLiteral("CMP0071"), QStringLiteral("CMP0057"), QStringLiteral("CMake Error")}, true},
    };
    const QString main = QStringLiteral(R"(#include <OpenglSwitcherAPI/HostServices.h>
#include <OpenglSwitcherBranding.h>
#include <glog/logging.h>
#include <QCoreApplication>
#include <cstdio>
int main(int argc, char** argv)
{
    google::InitGoogleLogging(argv[0]);
    QCoreApplication app(argc, argv);
    const bool branded = OpenglSwitcherBranding::install();
    const bool translated = Zephra::App::InstallTranslations();
    std::printf("branded %d translated %d: %s\n", branded ? 1 : 0, translated ? 1 : 0,
                qPrintable(QCoreApplication::translate("OpenglSwitchHelper", "Cancel")));
    return 0;
}
)");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = s_dir->filePath(QStringLiteral("host-project-%1").arg(index));
        const QString build = s_dir->filePath(QStringLiteral("host-project-%1-build").arg(index++));
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_TRUE(writeFile(QDir(source).filePath(QStringLiteral("CMakeLists.txt")),
                              QStringLiteral("cmake_minimum_required(VERSION 3.0)\nproject(HostProject CXX)\n"
                                             "set(CMAKE_CXX_STANDARD 17)\n") + QString::fromLatin1(c.project)));
        ASSERT_TRUE(writeFile(QDir(source).filePath(QStringLiteral("main.cpp")), main));
        QStringList arguments{QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"),
                              QStringLiteral(OSA_CMAKE_GENERATOR), QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix(),
                              QStringLiteral("-DCMAKE_CXX_COMPILER=") + QStringLiteral(OSA_CXX_COMPILER),
                              QStringLiteral("-DCMAKE_BUILD_TYPE=") + QStringLiteral(OSA_BUILD_TYPE),
                              QStringLiteral("-Wno-deprecated")};
        if (!QStringLiteral(OSA_MAKE_PROGRAM).isEmpty())
            arguments << QStringLiteral("-DCMAKE_MAKE_PROGRAM=") + QStringLiteral(OSA_MAKE_PROGRAM);
        if (!consumerFlags().isEmpty())
            arguments << QStringLiteral("-DCMAKE_CXX_FLAGS=") + consumerFlags() << QStringLiteral("-DCMAKE_EXE_LINKER_FLAGS=") + consumerFlags();
        const ProcessResult configure = run(QStringLiteral(OSA_CMAKE_COMMAND), arguments, environment());
        EXPECT_EQ(configure.exitCode, c.exitCode) << qPrintable(configure.output);
        for (const QString& text : c.expected)
            EXPECT_TRUE(configure.output.simplified().contains(text)) << qPrintable(text) << "\n" << qPrintable(configure.output);
        for (const QString& text : c.unexpected)
            EXPECT_FALSE(configure.output.contains(text)) << qPrintable(text) << "\n" << qPrintable(configure.output);
        if (!c.buildAndRun || configure.exitCode != 0)
            continue;
        const ProcessResult built = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), build}, environment());
        ASSERT_EQ(built.exitCode, 0) << qPrintable(built.output);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("GLOG_log_dir"), build);
        const ProcessResult ran = run(QDir(build).filePath(QStringLiteral("oldhost")), {}, env, build);
        EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.output);
        EXPECT_TRUE(ran.output.contains(QStringLiteral("branded 1 translated 1: Abbrechen"))) << qPrintable(ran.output);
    }
}

// The sample host's sources that the package installs build on their own against it, and the
// host runs from its build folder with no library path: it answers --help before any check.
TEST_F(Package, InstalledSampleHostBuildsAgainstThePackage)
{
    const QString source = QDir(prefix()).filePath(QStringLiteral("share/OpenglSwitcherAPI/examples/SampleHost"));
    ASSERT_TRUE(QFileInfo(QDir(source).filePath(QStringLiteral("CMakeLists.txt"))).isFile());
    const QString build = s_dir->filePath(QStringLiteral("sample-host-build"));
    QStringList arguments{QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"),
                          QStringLiteral(OSA_CMAKE_GENERATOR), QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix(),
                          QStringLiteral("-DCMAKE_CXX_COMPILER=") + QStringLiteral(OSA_CXX_COMPILER),
                          QStringLiteral("-DCMAKE_BUILD_TYPE=") + QStringLiteral(OSA_BUILD_TYPE)};
    if (!QStringLiteral(OSA_MAKE_PROGRAM).isEmpty())
        arguments << QStringLiteral("-DCMAKE_MAKE_PROGRAM=") + QStringLiteral(OSA_MAKE_PROGRAM);
    if (!consumerFlags().isEmpty())
        arguments << QStringLiteral("-DCMAKE_CXX_FLAGS=") + consumerFlags() << QStringLiteral("-DCMAKE_EXE_LINKER_FLAGS=") + consumerFlags();
    const ProcessResult configure = run(QStringLiteral(OSA_CMAKE_COMMAND), arguments, environment());
    ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);
    EXPECT_FALSE(configure.output.contains(QStringLiteral("CMake Warning (dev)"))) << qPrintable(configure.output);
    const ProcessResult built = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), build}, environment());
    ASSERT_EQ(built.exitCode, 0) << qPrintable(built.output);
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    const ProcessResult help = run(QDir(build).filePath(QStringLiteral("SampleHost")), {QStringLiteral("--help")}, env, build);
    EXPECT_TRUE(help.output.contains(QStringLiteral("--strategy"))) << qPrintable(help.output);
    EXPECT_FALSE(help.output.contains(QStringLiteral("InitializeOpengl returned"))) << qPrintable(help.output);
}

TEST_F(Package, VersionFileRefusesAnotherMajorVersion)
{
    const ProcessResult configure = configureConsumer(s_dir->filePath(QStringLiteral("consumer-v2")), QStringLiteral("2.0"));
    EXPECT_NE(configure.exitCode, 0) << qPrintable(configure.output);
    EXPECT_TRUE(configure.output.contains(QStringLiteral(OSA_PROJECT_VERSION))) << qPrintable(configure.output);
}

// The fenced block that follows a marker line in README.md, exactly as it stands there.
QString readmeBlock(const QString& marker)
{
    return markedBlock(QStringLiteral(OSA_README_PATH), marker);
}

// Every fenced code block of the README is one that the suite builds or runs (the README host's
// CMake and C++ code and its lines without CMake): a block added without its marker, or under a
// marker the suite does not take, fails here.
TEST(Readme, EveryCodeBlockIsOneTheSuiteBuildsOrRuns)
{
    QFile readme(QStringLiteral(OSA_README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const QStringList taken{QStringLiteral("<!-- host-example:cmake -->"), QStringLiteral("<!-- host-example:cpp -->"),
                            QStringLiteral("<!-- host-example:pkg-config -->")};
    QStringList seen;
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QStringLiteral("```")))
            continue;
        if (!inside) {
            const QString marker = i > 0 ? lines[i - 1] : QString();
            EXPECT_TRUE(taken.contains(marker)) << "README.md line " << i + 1 << ": a code block the suite neither builds nor runs";
            seen << marker;
        }
        inside = !inside;
    }
    EXPECT_FALSE(inside) << "README.md ends inside a code block";
    for (const QString& marker : taken)
        EXPECT_EQ(seen.count(marker), 1) << qPrintable(marker);
}

enum class Route {
    Installed,    // the CMake project's `cmake --install` into a folder of its own
    BuildFolder,  // the CMake project's build folder, as opengl_switcher_deploy leaves it after a build
    PkgConfig,    // the README's lines without CMake
};

enum class Served {
    SignedModule,  // the archive packed and signed by the maker's key
    NotAnArchive,  // bytes that are no zip archive: the intake refuses them
};

struct ReadmeHostCase {
    const char* name;
    QStringList arguments;
    const char* glVersion;        // MESA_GL_VERSION_OVERRIDE, empty for what the machine has
    const char* answers;          // the harness's replies to the dialogs in turn
    int exitCode;
    QStringList expected;         // what the run prints
    QStringList unexpected;
    bool fetchesDevicesList;
    QStringList restartExpected;  // what the run that the host restarted prints; empty: no restart
    Route route = Route::Installed;
    bool https = false;           // nginx over HTTPS with a private CA instead of plain HTTP
    bool caFileBeside = true;     // with https: the CA lies beside the host as myhost-ca.pem
    const char* lang = "C.UTF-8";
    Served served = Served::SignedModule;
};

// A new host written from the README alone: its CMake and C++ code are taken from README.md as they
// stand, built against the installed package with only <OpenglSwitcherAPI/...> on the include path,
// and also built by the README's lines without CMake. Each run starts it from a copy of its
// application folder with no library path, under Xvfb, with both strategies, on this machine's
// OpenGL and on one that is too old, over HTTP and over HTTPS from a private CA, in German, up to a
// whole switch and the restart on the software module, and through a switch that does not happen.
TEST_F(Package, ReadmeHostBuildsAndRunsBothStrategiesUnderXvfb)
{
    const QString source = readmeBlock(QStringLiteral("host-example:cpp"));
    const QString cmake = readmeBlock(QStringLiteral("host-example:cmake"));
    const QString pkgConfigLines = readmeBlock(QStringLiteral("host-example:pkg-config"));
    ASSERT_FALSE(source.isEmpty()) << "README.md has no C++ block after <!-- host-example:cpp -->";
    ASSERT_FALSE(cmake.isEmpty()) << "README.md has no CMake block after <!-- host-example:cmake -->";
    ASSERT_FALSE(pkgConfigLines.isEmpty()) << "README.md has no block after <!-- host-example:pkg-config -->";
    const QString sourceFile = s_dir->filePath(QStringLiteral("readme-host.cpp"));
    const QString cmakeFile = s_dir->filePath(QStringLiteral("readme-host.cmake"));
    ASSERT_TRUE(writeFile(sourceFile, source) && writeFile(cmakeFile, cmake));

    const QString buildDir = s_dir->filePath(QStringLiteral("readme-host-build"));
    const ProcessResult configure = configureConsumer(buildDir, QStringLiteral("1.0"),
        {QStringLiteral("-DOSA_README_HOST_SOURCE=") + sourceFile, QStringLiteral("-DOSA_README_HOST_CMAKE=") + cmakeFile});
    ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);
    const ProcessResult build = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), buildDir}, environment());
    ASSERT_EQ(build.exitCode, 0) << qPrintable(build.output);
    // The package's deploy function lays the host and everything it needs into a fresh folder; each
    // run below copies that folder and starts the host there with no library path set.
    const QString deployDir = s_dir->filePath(QStringLiteral("readme-host-deployed"));
    const ProcessResult deploy = run(QStringLiteral(OSA_CMAKE_COMMAND),
                                     {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), deployDir}, environment());
    ASSERT_EQ(deploy.exitCode, 0) << qPrintable(deploy.output);

    // The route without CMake: the README's lines run as they stand in a folder that holds the
    // README's host, with the harness compiled into the same file.
    const QString pkgConfigDir = s_dir->filePath(QStringLiteral("readme-host-pkg-config"));
    ASSERT_TRUE(QDir().mkpath(pkgConfigDir));
    ASSERT_TRUE(writeFile(QDir(pkgConfigDir).filePath(QStringLiteral("myhost.cpp")),
                          source + QStringLiteral("\n#include \"%1/ReadmeHarness.cpp\"\n").arg(QStringLiteral(OSA_CONSUMER_SOURCE_DIR))));
    QProcessEnvironment pkgConfigEnv = environment();
    pkgConfigEnv.insert(QStringLiteral("PREFIX"), prefix());
    pkgConfigEnv.insert(QStringLiteral("CXX"), QStringLiteral(OSA_CXX_COMPILER));
    pkgConfigEnv.insert(QStringLiteral("CXXFLAGS"), consumerFlags());
    pkgConfigEnv.remove(QStringLiteral("PKG_CONFIG_PATH"));
    const ProcessResult pkgConfigBuild = run(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), pkgConfigLines},
                                             pkgConfigEnv, pkgConfigDir);
    ASSERT_EQ(pkgConfigBuild.exitCode, 0) << qPrintable(pkgConfigBuild.output);

    const QMap<Route, QString> applicationFolders{{Route::Installed, deployDir},
                                                  {Route::BuildFolder, buildDir},
                                                  {Route::PkgConfig, QDir(pkgConfigDir).filePath(QStringLiteral("app"))}};
    for (const QString& folder : applicationFolders) {
        SCOPED_TRACE(qPrintable(folder));
        for (const QString& file : {QStringLiteral("myhost"), QStringLiteral("OpenglSwitcher.exe"), QStringLiteral("OpenglProbe.exe")}) {
            ASSERT_TRUE(QFileInfo(QDir(folder).filePath(file)).isExecutable()) << qPrintable(file);
        }
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString& library : {QStringLiteral("libOpenglSwitcherAPI.so.1"), QStringLiteral("libZephraRenderProbe.so"),
                                       QStringLiteral("libZQtDownloadManager.so"), QStringLiteral("libZephraWidget.so")}) {
            ASSERT_TRUE(files.contains(library)) << qPrintable(library) << " not deployed: " << qPrintable(files.join(' '));
        }
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("translations/OpenglSwitcherAPI_de.qm"))).isFile());
    }

    OsaTest::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    OsaTest::NginxServer httpsServer;
    ASSERT_TRUE(httpsServer.start()) << qPrintable(httpsServer.error());
    const QByteArray devicesList = QByteArrayLiteral("Graphics Device Nobody Has\n");
    server.serve(QStringLiteral("/dl/support/DevicesList"), devicesList);
    ASSERT_TRUE(httpsServer.put(QStringLiteral("/dl/support/DevicesList"), devicesList));
    // The stand-in software module makes Mesa render in software and drops the version override.
    QByteArray signedArchive;
    if (!QStringLiteral(OSA_SOFTWARE_MODULE_PATH).isEmpty()) {
        // The README's release steps, after the host was built: the maker's key is one this build
        // pinned, and the module is packed and signed with the package's own tool. No digest is
        // trusted, so only the signature lets the host take it.
        const QString tool = QDir(prefix()).filePath(QStringLiteral("bin/opengl-switcher-pack-module"));
        const QString makerKey = QStringLiteral(OSA_TEST_SIGNING_KEYS "/first.pem");
        const ProcessResult publicHalf = run(tool, {QStringLiteral("--public-key"), makerKey}, environment());
        ASSERT_EQ(publicHalf.exitCode, 0) << qPrintable(publicHalf.output);
        const QString pinned = QStringLiteral(OSA_TRUSTED_ED25519);
        const QString key = publicHalf.output.section(QStringLiteral("-DOPENGL_SWITCHER_TRUSTED_ED25519="), 1).trimmed();
        ASSERT_FALSE(key.isEmpty()) << qPrintable(publicHalf.output);
        ASSERT_TRUE(pinned.split(QLatin1Char(',')).contains(key)) << qPrintable(key) << " not in " << qPrintable(pinned);
        const QString archive = s_dir->filePath(QStringLiteral("opengl32software_win64.zip"));
        // The stand-in is taken only when asked for; the release log is this run's, so that release 2
        // is above all it records.
        const ProcessResult packed = run(tool, {QStringLiteral(OSA_SOFTWARE_MODULE_PATH), QStringLiteral("--platform"),
                                                QStringLiteral("linux-stand-in"), QStringLiteral("--sign-key"), makerKey,
                                                QStringLiteral("--release"), QStringLiteral("2"), QStringLiteral("--release-log"),
                                                s_dir->filePath(QStringLiteral("releases.log")), QStringLiteral("--output"), archive},
                                         environment());
        ASSERT_EQ(packed.exitCode, 0) << qPrintable(packed.output);
        EXPECT_TRUE(packed.output.contains(QStringLiteral("signed as release 2 by the key ") + key)) << qPrintable(packed.output);
        QFile archiveFile(archive);
        ASSERT_TRUE(archiveFile.open(QIODevice::ReadOnly));
        signedArchive = archiveFile.readAll();
    }

    const QString shown = QStringLiteral("main window shown");
    const QString errorDialog = QStringLiteral("dialog OpenglErrorDialog");
    const QString tooOld = QStringLiteral("cannot start because your system does not support the necessary OpenGL version");
    const QString restartBox = QStringLiteral("dialog QMessageBox \"OpenGL implementation change\"");
    const QString notSwitched = QStringLiteral("dialog QMessageBox \"My Host\": The switch to the software OpenGL implementation did not happen");
    std::vector<ReadmeHostCase> cases = {
        {"tolerant, good OpenGL", {QStringLiteral("--tolerant")}, "", "", 0, {shown, QStringLiteral("implementation System")},
         {errorDialog}, false},
        {"tolerant, good OpenGL, from a copy of the build folder", {QStringLiteral("--tolerant")}, "", "", 0,
         {shown, QStringLiteral("implementation System")}, {errorDialog}, false, {}, Route::BuildFolder},
        {"strict, good OpenGL, device not listed", {}, "", "", 0, {shown}, {errorDialog}, true},
        {"strict, good OpenGL, built without CMake", {}, "", "", 0, {shown}, {errorDialog}, true, {}, Route::PkgConfig},
        {"strict, good OpenGL, device list over HTTPS from the private CA", {}, "", "", 0, {shown}, {errorDialog}, true, {},
         Route::Installed, true},
        {"strict, OpenGL too old, dialog cancelled", {}, "2.1", "cancel", 1, {errorDialog, tooOld}, {shown, notSwitched}, true},
        {"strict, OpenGL too old, in German, dialog cancelled", {}, "2.1", "cancel", 1,
         {errorDialog, QStringLiteral("Lumetra kann nicht gestartet werden, weil Ihr System die erforderliche OpenGL-Version nicht unterstützt")},
         {shown, tooOld}, true, {}, Route::Installed, false, true, "de_DE.UTF-8"},
        {"tolerant, OpenGL too old, dialog cancelled", {QStringLiteral("--tolerant")}, "2.1", "cancel", 0,
         {errorDialog, shown}, {}, false},
        {"strict, OpenGL too old, switch chosen, restart declined", {}, "2.1", "ok,cancel", 1,
         {errorDialog, restartBox, QStringLiteral("OGL_SWITCH_RESULT: SWITCH_DECLINED")}, {shown, notSwitched}, true},
        {"strict, OpenGL too old, switch chosen, the server's archive refused: the host says so", {}, "2.1", "ok,ok,ok", 1,
         {errorDialog, restartBox, QStringLiteral("OGL_SWITCH_RESULT: UNPACK_FAILED"), notSwitched + QStringLiteral(" (UNPACK_FAILED).")},
         {shown}, true, {}, Route::Installed, false, true, "C.UTF-8", Served::NotAnArchive},
    };
    // Only where the examples are built; a sanitizer build leaves them out.
    if (!signedArchive.isEmpty()) {
        const QStringList switched{errorDialog, restartBox, QStringLiteral("OGL_SWITCH_RESULT: SWITCH_SUCCEEDED")};
        const QStringList onSoftware{shown, QStringLiteral("implementation Software")};
        cases.push_back({"strict, OpenGL too old, switched and restarted on the software module", {}, "2.1", "ok,ok", 0,
                         switched, {shown}, true, onSoftware});
        cases.push_back({"strict, OpenGL too old, built without CMake, switched and restarted", {}, "2.1", "ok,ok", 0,
                         switched, {shown}, true, onSoftware, Route::PkgConfig});
        cases.push_back({"strict, OpenGL too old, switched over HTTPS from the private CA", {}, "2.1", "ok,ok", 0,
                         switched, {shown}, true, onSoftware, Route::Installed, true});
        cases.push_back({"strict, OpenGL too old, HTTPS without the private CA: the host says the switch did not happen",
                         {}, "2.1", "ok,ok,ok", 1,
                         {errorDialog, restartBox, notSwitched + QStringLiteral(" (DOWNLOAD_FAILED).")}, {shown}, false, {},
                         Route::Installed, true, false});
    }
    for (const ReadmeHostCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray archive = c.served == Served::NotAnArchive ? QByteArrayLiteral("not a zip archive") : signedArchive;
        server.serve(QStringLiteral("/dl/support/opengl32software_win64.zip"), archive);
        ASSERT_TRUE(httpsServer.put(QStringLiteral("/dl/support/opengl32software_win64.zip"), archive));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // An application folder of its own: a switch changes what lies in it.
        const QString appDir = home.filePath(QStringLiteral("app"));
        ASSERT_TRUE(copyApplicationFolder(applicationFolders.value(c.route), appDir));
        if (c.https && c.caFileBeside) {
            ASSERT_TRUE(QFile::copy(httpsServer.caFile(), QDir(appDir).filePath(QStringLiteral("myhost-ca.pem"))));
        }
        // The host takes the library from its own folder, wherever that folder was copied.
        const ProcessResult libraries = run(QStringLiteral("ldd"), {QDir(appDir).filePath(QStringLiteral("myhost"))}, environment());
        EXPECT_TRUE(libraries.output.contains(QStringLiteral("libOpenglSwitcherAPI.so.1 => %1/libOpenglSwitcherAPI.so.1").arg(appDir)))
            << qPrintable(libraries.output);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QDir(home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_SERVER"), c.https ? httpsServer.baseUrl() : server.baseUrl());
        env.insert(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), QString());
        env.insert(QStringLiteral("OSA_HARNESS_ANSWERS"), QString::fromLatin1(c.answers));
        env.insert(QStringLiteral("OSA_HARNESS_WATCHDOG_MS"), QStringLiteral("60000"));
        // The host starts glog; its files go to the run's own folder.
        env.insert(QStringLiteral("GLOG_log_dir"), home.path());
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        const QString log = home.filePath(QStringLiteral("harness.log"));
        env.insert(QStringLiteral("OSA_HARNESS_LOG"), log);
        if (*c.glVersion)
            env.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QString::fromLatin1(c.glVersion));
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.remove(QString::fromLatin1(name));
        // Under the sanitizer, the xcb platform leaves allocations of D-Bus and of plugins it has
        // unloaded, which LeakSanitizer cannot tell from this project's; the suites on the offscreen
        // platform look for the library's leaks.
        if (!consumerFlags().isEmpty())
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        const auto listRequests = [&] {
            int count = server.requests().count(QStringLiteral("/dl/support/DevicesList"));
            for (const OsaTest::NginxServer::Request& request : httpsServer.requests())
                count += request.path == QStringLiteral("/dl/support/DevicesList") ? 1 : 0;
            return count;
        };
        const int requestsBefore = listRequests();

        const ProcessResult result = run(QDir(appDir).filePath(QStringLiteral("myhost")), c.arguments, env, home.path(),
                                         home.filePath(QStringLiteral("host-output.log")));
        EXPECT_EQ(result.exitCode, c.exitCode) << qPrintable(result.output);
        const QList<QStringList> runs = harnessRuns(log, c.restartExpected.isEmpty() ? 1 : 2);
        ASSERT_EQ(runs.size(), c.restartExpected.isEmpty() ? 1 : 2) << qPrintable(result.output);
        const auto check = [&result](const QStringList& lines, const QStringList& expected, const QStringList& unexpected) {
            const QString text = lines.join(QLatin1Char('\n'));
            for (const QString& line : expected)
                EXPECT_TRUE(text.contains(line)) << "missing \"" << qPrintable(line) << "\" in\n" << qPrintable(text)
                                                 << "\n--- output\n" << qPrintable(result.output);
            for (const QString& line : unexpected)
                EXPECT_FALSE(text.contains(line)) << "unexpected \"" << qPrintable(line) << "\" in\n" << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("bare header names"))) << qPrintable(text);
            EXPECT_TRUE(lines.contains(QStringLiteral("ended"))) << "no end (watchdog?)\n" << qPrintable(text);
        };
        // The tracker's line goes to the host's own output; the harness's lines go to the log too.
        check(runs.first() + result.output.split(QLatin1Char('\n')), c.expected, c.unexpected);
        EXPECT_FALSE(result.output.contains(QStringLiteral("Logging before InitGoogleLogging"))) << qPrintable(result.output);
        if (!c.restartExpected.isEmpty()) {
            check(runs.last(), c.restartExpected, {QStringLiteral("renderer is damaged")});
            QFile release(QDir(appDir).filePath(QStringLiteral("OpenglSwitcher.release")));
            EXPECT_TRUE(release.open(QIODevice::ReadOnly) && release.readAll() == "release 2\n")
                << "the switcher program records the release it installed";
        }
        EXPECT_EQ(listRequests() > requestsBefore, c.fetchesDevicesList);
    }
}

// A host built without CMake brands the dialogs with the installed command: the catalogue it makes
// names the host's product where the library's texts name theirs.
TEST_F(Package, BrandingCommandForAHostWithoutCMake)
{
    // A machine without CMake: PATH holds only the few tools a POSIX system has.
    const QString tools = s_dir->filePath(QStringLiteral("brand-tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const char* tool : {"awk", "dirname", "mktemp", "rm"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(found.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(found, QDir(tools).filePath(QString::fromLatin1(tool))));
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PATH"), tools);
    env.insert(QStringLiteral("LRELEASE"), QStringLiteral(OSA_LRELEASE));
    const QString qm = s_dir->filePath(QStringLiteral("brand/acme.qm"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(qm).absolutePath()));
    const ProcessResult branded = run(QDir(prefix()).filePath(QStringLiteral("bin/opengl-switcher-brand")),
                                      {QStringLiteral("Acme Paint"), qm}, env);
    ASSERT_EQ(branded.exitCode, 0) << qPrintable(branded.output);
    EXPECT_EQ(QDir(QFileInfo(qm).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("acme.qm")});
    QTranslator translator;
    ASSERT_TRUE(translator.load(qm));
    EXPECT_EQ(translator.translate("OpenglErrorDialog",
                                   "Lumetra cannot start because your system does not support the necessary OpenGL version"),
              QStringLiteral("Acme Paint cannot start because your system does not support the necessary OpenGL version"));
}

// A host built without CMake: pkg-config's flags compile and link a small program that runs.
TEST_F(Package, PkgConfigFlagsBuildAProgram)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PKG_CONFIG_PATH"), QDir(prefix()).filePath(QStringLiteral(OSA_INSTALL_LIBDIR) + QStringLiteral("/pkgconfig")));
    const ProcessResult flags = run(QStringLiteral("pkg-config"),
                                    {QStringLiteral("--cflags"), QStringLiteral("--libs"), QStringLiteral("OpenglSwitcherHostServices")}, env);
    ASSERT_EQ(flags.exitCode, 0) << qPrintable(flags.output);
    EXPECT_FALSE(flags.output.contains(QStringLiteral(OSA_BUILD_DIR))) << qPrintable(flags.output);

    const QString program = s_dir->filePath(QStringLiteral("pkg-config-host.cpp"));
    ASSERT_TRUE(writeFile(program, QStringLiteral(R"(#include <OpenglSwitcherAPI/HostServices.h>
#include <OpenglSwitcherAPI/OpenglSwitcherAPI.h>
#include <cstdio>
using namespace Zephra::App;
int main()
{
    LinksService links({{DriverUpdateGuideLinkId, QStringLiteral("https://example.com/gpu")}});
    std::printf("link %s\n", qPrintable(links.getLink(DriverUpdateGuideLinkId)));
    std::printf("requested %d\n", static_cast<int>(OpenglSwitchHelper::requestedImplementation()));
    auto tracker = TrackerAdapter::create([](const std::string& event, const std::map<std::string, std::string>& values) {
        std::printf("%s %s\n", event.c_str(), values.at("RESULT").c_str());
    });
    tracker->TrackEvent("OGL_SWITCH_RESULT", {{"RESULT", "SWITCH_SUCCEEDED"}});
    return 0;
}
)")));
    const QString executable = s_dir->filePath(QStringLiteral("pkg-config-host"));
    QStringList arguments{QStringLiteral("-std=c++17"), program, QStringLiteral("-o"), executable};
    arguments += QString(flags.output).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments += consumerFlags().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const ProcessResult compile = run(QStringLiteral(OSA_CXX_COMPILER), arguments, env);
    ASSERT_EQ(compile.exitCode, 0) << qPrintable(compile.output);

    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QDir(prefix()).filePath(QStringLiteral(OSA_INSTALL_LIBDIR)));
    const ProcessResult programRun = run(executable, {}, env);
    EXPECT_EQ(programRun.exitCode, 0) << qPrintable(programRun.output);
    EXPECT_TRUE(programRun.output.contains(QStringLiteral("link https://example.com/gpu\nrequested 0\nOGL_SWITCH_RESULT SWITCH_SUCCEEDED\n")))
        << qPrintable(programRun.output);
}

} // namespace

int main(int argc, char** argv)
{
    // The event loop serves HTTP to the hosts this suite starts.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
