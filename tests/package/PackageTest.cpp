#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

struct ProcessResult {
    int exitCode = -1;
    QString output;
};

ProcessResult run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(30000)) {
        result.output = QStringLiteral("could not start %1").arg(program);
        return result;
    }
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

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
        arguments << extraArguments;
        return run(QStringLiteral(OSA_CMAKE_COMMAND), arguments, environment());
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_installOutput;
};

std::unique_ptr<QTemporaryDir> Package::s_dir;
QString Package::s_installOutput;

TEST_F(Package, InstallsHeadersLibrariesSwitcherProgramTemplateAndConfig)
{
    const QString lib = QStringLiteral(OSA_INSTALL_LIBDIR);
    const QStringList expected{
        QStringLiteral("include/OpenglSwitcherAPI/OpenglSwitcherAPI.h"),
        QStringLiteral("include/OpenglSwitcherAPI/OpenglSwitcherAPIExport.h"),
        QStringLiteral("include/OpenglSwitcherAPI/interfaces/ISettingsManager.h"),
        QStringLiteral("include/OpenglSwitcherAPI/interfaces/ICustomizationManager.h"),
        QStringLiteral("include/OpenglSwitcherAPI/interfaces/ILinksManager.h"),
        QStringLiteral("include/OpenglSwitcherAPI/Companion/IRefCountable.h"),
        QStringLiteral("include/OpenglSwitcherAPI/Companion/RefCountImpl.h"),
        QStringLiteral("include/OpenglSwitcherAPI/Companion/IApplicationTracker.h"),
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
        QStringLiteral("share/OpenglSwitcherAPI/translations/OpenglSwitcherAPI.ts"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPIConfig.cmake"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPIConfigVersion.cmake"),
        lib + QStringLiteral("/cmake/OpenglSwitcherAPI/OpenglSwitcherAPITargets.cmake"),
    };
    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(file)).isFile()) << "missing " << qPrintable(file);
    EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(QStringLiteral("bin/OpenglSwitcher.exe"))).isExecutable());
    EXPECT_TRUE(QFileInfo(QDir(prefix()).filePath(QStringLiteral("bin/OpenglProbe.exe"))).isExecutable());

    // Test programs, the sample host and build-tree files stay out of the package.
    EXPECT_EQ(QDir(QDir(prefix()).filePath(QStringLiteral("bin"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("OpenglProbe.exe"), QStringLiteral("OpenglSwitcher.exe")}));
    EXPECT_FALSE(s_installOutput.contains(QStringLiteral(OSA_BUILD_DIR) + QStringLiteral("/lib")))
        << "a build-tree path is installed:\n" << qPrintable(s_installOutput);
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

TEST_F(Package, VersionFileRefusesAnotherMajorVersion)
{
    const ProcessResult configure = configureConsumer(s_dir->filePath(QStringLiteral("consumer-v2")), QStringLiteral("2.0"));
    EXPECT_NE(configure.exitCode, 0) << qPrintable(configure.output);
    EXPECT_TRUE(configure.output.contains(QStringLiteral(OSA_PROJECT_VERSION))) << qPrintable(configure.output);
}

} // namespace
