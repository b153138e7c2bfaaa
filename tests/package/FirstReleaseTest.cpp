// The maker's first release as docs/releasing-modules.md orders it, with its commands taken from the
// page as they stand: a new key, the module packed and signed with the source tree's tool, then the
// one release build of the library from a copy of the sources, installed into a new prefix. The
// README's host is built on that prefix by its CMake lines and by its lines without CMake, copied
// into a new folder with no library path, and switches over HTTPS from the server the release was
// configured with, whose certificate comes from a private CA: it takes the module by its signature
// alone, since the release trusts no digest.

#include <NginxServer.h>
#include <XvfbDisplay.h>

#include "ConsumerSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace OsaPackageTest;

namespace {

const QString kPage = QStringLiteral(OSA_SOURCE_DIR "/docs/releasing-modules.md");
const QString kReadme = QStringLiteral(OSA_SOURCE_DIR "/README.md");

// A block of the page with its placeholders filled in; every placeholder must be there, so a page
// that changes them fails here instead of running something else.
QString step(const QString& marker, const QList<QPair<QString, QString>>& replacements = {})
{
    QString block = markedBlock(kPage, QStringLiteral("release-step:") + marker);
    EXPECT_FALSE(block.isEmpty()) << "docs/releasing-modules.md has no block after <!-- release-step:" << qPrintable(marker) << " -->";
    for (const auto& replacement : replacements) {
        EXPECT_TRUE(block.contains(replacement.first))
            << "the step " << qPrintable(marker) << " no longer holds " << qPrintable(replacement.first) << ":\n" << qPrintable(block);
        block.replace(replacement.first, replacement.second);
    }
    return block;
}

// The environment of a maker's shell: no test build's settings, and a home of its own for the key.
QProcessEnvironment makerEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("OPENGL_SWITCHER_")) || name == QLatin1String("CMAKE_PREFIX_PATH")
            || name == QLatin1String("LD_LIBRARY_PATH") || name == QLatin1String("PKG_CONFIG_PATH"))
            env.remove(name);
    }
    // The page's "cmake --build" takes every core; inside the suite the release build takes four,
    // as the suite's other builds do.
    if (!env.contains(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL")))
        env.insert(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), QStringLiteral("4"));
    return env;
}

// Runs a step's lines in a shell that stops at the first failing command, and says how long it took.
ProcessResult runStep(const QString& name, const QString& lines, const QProcessEnvironment& env, const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = run(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), lines}, env, folder);
    std::printf("step %s: %.1f s\n", qPrintable(name), timer.elapsed() / 1000.0);
    std::fflush(stdout);
    return result;
}

TEST(FirstRelease, FromANewKeyAsTheMakersPageOrdersIt)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString home = work.filePath(QStringLiteral("home"));
    const QString sources = work.filePath(QStringLiteral("sources"));
    const QString prefix = work.filePath(QStringLiteral("prefix"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(sources));
    const QProcessEnvironment env = makerEnvironment(home);

    // The steps run from the top of a copy of the sources, as a maker's clone: the release preset
    // builds inside the source tree, which the suite's own tree must not get.
    const ProcessResult copied = run(QStringLiteral("bash"), {QStringLiteral("-ec"),
        QStringLiteral("tar -C \"$1\" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C \"$2\" -xf -"),
        QStringLiteral("copy"), QStringLiteral(OSA_SOURCE_DIR), sources}, env);
    ASSERT_EQ(copied.exitCode, 0) << qPrintable(copied.output);
    ASSERT_FALSE(QFileInfo::exists(QDir(sources).filePath(QStringLiteral("build-release"))));

    // The server the release is configured with: nginx over HTTPS, its certificate from a private CA.
    OsaTest::NginxServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.error());
    ASSERT_TRUE(server.put(QStringLiteral("/dl/support/DevicesList"), QByteArrayLiteral("Graphics Device Nobody Has\n")));

    // The page's order: the key and the module come before the one build of the library.
    {
        QFile page(kPage);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        int last = -1;
        for (const char* marker : {"key", "public-key", "pack", "build"}) {
            const int at = text.indexOf(QStringLiteral("<!-- release-step:%1 -->").arg(QLatin1String(marker)));
            EXPECT_GT(at, last) << "step " << marker << " is not where the page's order puts it";
            last = at;
        }
    }

    // Step 1: the maker's key.
    const ProcessResult key = runStep(QStringLiteral("key"), step(QStringLiteral("key")), env, sources);
    ASSERT_EQ(key.exitCode, 0) << qPrintable(key.output);
    ASSERT_TRUE(QFileInfo::exists(QDir(home).filePath(QStringLiteral("maker-key.pem"))));

    // Step 2: its public half, from the source tree's tool.
    const ProcessResult publicHalf = runStep(QStringLiteral("public-key"), step(QStringLiteral("public-key")), env, sources);
    ASSERT_EQ(publicHalf.exitCode, 0) << qPrintable(publicHalf.output);
    const QRegularExpressionMatch printed =
        QRegularExpression(QStringLiteral("-DOPENGL_SWITCHER_TRUSTED_ED25519=([0-9a-f]{64})\\b")).match(publicHalf.output);
    ASSERT_TRUE(printed.hasMatch()) << qPrintable(publicHalf.output);
    const QString publicKey = printed.captured(1);

    // Steps 3 and 4 on Linux: the testing build's stand-in, packed and signed as release 1.
    EXPECT_FALSE(step(QStringLiteral("pack")).isEmpty());
    const ProcessResult packed = runStep(QStringLiteral("pack"),
        step(QStringLiteral("pack-linux"), {{QStringLiteral("build/lib/libSoftwareModule.so"), QStringLiteral(OSA_SOFTWARE_MODULE_PATH)}}),
        env, sources);
    ASSERT_EQ(packed.exitCode, 0) << qPrintable(packed.output);
    EXPECT_TRUE(packed.output.contains(QStringLiteral("signed as release 1 by the key ") + publicKey)) << qPrintable(packed.output);
    QFile archive(QDir(sources).filePath(QStringLiteral("opengl32software_win64.zip")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly)) << "no archive where the page's pack writes it";
    ASSERT_TRUE(server.put(QStringLiteral("/dl/support/opengl32software_win64.zip"), archive.readAll()));

    // Step 5: the one build of the library, with the key and the server compiled in. A Qt 6 suite
    // makes the Qt 6 package, as the page says.
    QList<QPair<QString, QString>> build{{QStringLiteral("https://downloads.example.com"), server.baseUrl()},
                                         {QStringLiteral("<the printed key>"), publicKey},
                                         {QStringLiteral("<prefix>"), prefix}};
    if (OSA_QT_MAJOR != 5)
        build.append({QStringLiteral("cmake --preset release"),
                      QStringLiteral("cmake --preset release -DOPENGL_SWITCHER_QT_MAJOR=%1").arg(OSA_QT_MAJOR)});
    const ProcessResult built = runStep(QStringLiteral("build"), step(QStringLiteral("build"), build), env, sources);
    ASSERT_EQ(built.exitCode, 0) << qPrintable(built.output);
    EXPECT_FALSE(built.output.contains(QStringLiteral("CMake Warning"))) << qPrintable(built.output);
    // Nothing but the library, its programs, catalogues and reference: no test, bench or sample.
    const ProcessResult targets = run(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("ninja -C build-release -t targets all")},
                                      env, sources);
    for (const char* absent : {"tests/", "bench/", "fuzz/", "gtest", "libSoftwareModule", "SampleHost"})
        EXPECT_FALSE(targets.output.contains(QLatin1String(absent))) << absent << " is built by the release preset";

    // Step 6: the README's host, on the new prefix, by its CMake lines and by its lines without CMake.
    const QString source = markedBlock(kReadme, QStringLiteral("host-example:cpp"));
    const QString cmake = markedBlock(kReadme, QStringLiteral("host-example:cmake"));
    const QString pkgConfigLines = markedBlock(kReadme, QStringLiteral("host-example:pkg-config"));
    ASSERT_FALSE(source.isEmpty() || cmake.isEmpty() || pkgConfigLines.isEmpty());
    const QString sourceFile = work.filePath(QStringLiteral("readme-host.cpp"));
    const QString cmakeFile = work.filePath(QStringLiteral("readme-host.cmake"));
    ASSERT_TRUE(writeFile(sourceFile, source) && writeFile(cmakeFile, cmake));

    const QString hostBuild = work.filePath(QStringLiteral("host-build"));
    QStringList configure{QStringLiteral("-S"), QStringLiteral(OSA_CONSUMER_SOURCE_DIR), QStringLiteral("-B"), hostBuild,
                          QStringLiteral("-G"), QStringLiteral(OSA_CMAKE_GENERATOR), QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix,
                          QStringLiteral("-DCMAKE_BUILD_TYPE=Release"), QStringLiteral("-DOSA_README_HOST_SOURCE=") + sourceFile,
                          QStringLiteral("-DOSA_README_HOST_CMAKE=") + cmakeFile};
    if (!QStringLiteral(OSA_MAKE_PROGRAM).isEmpty())
        configure << QStringLiteral("-DCMAKE_MAKE_PROGRAM=") + QStringLiteral(OSA_MAKE_PROGRAM);
    const ProcessResult hostConfigured = run(QStringLiteral(OSA_CMAKE_COMMAND), configure, env);
    ASSERT_EQ(hostConfigured.exitCode, 0) << qPrintable(hostConfigured.output);
    const ProcessResult hostBuilt = run(QStringLiteral(OSA_CMAKE_COMMAND), {QStringLiteral("--build"), hostBuild}, env);
    ASSERT_EQ(hostBuilt.exitCode, 0) << qPrintable(hostBuilt.output);
    const QString installed = work.filePath(QStringLiteral("host-installed"));
    const ProcessResult hostInstalled = run(QStringLiteral(OSA_CMAKE_COMMAND),
        {QStringLiteral("--install"), hostBuild, QStringLiteral("--prefix"), installed}, env);
    ASSERT_EQ(hostInstalled.exitCode, 0) << qPrintable(hostInstalled.output);

    const QString pkgConfigDir = work.filePath(QStringLiteral("host-pkg-config"));
    ASSERT_TRUE(QDir().mkpath(pkgConfigDir));
    ASSERT_TRUE(writeFile(QDir(pkgConfigDir).filePath(QStringLiteral("myhost.cpp")),
                          source + QStringLiteral("\n#include \"%1/ReadmeHarness.cpp\"\n").arg(QStringLiteral(OSA_CONSUMER_SOURCE_DIR))));
    QProcessEnvironment pkgConfigEnv = env;
    pkgConfigEnv.insert(QStringLiteral("PREFIX"), prefix);
    pkgConfigEnv.remove(QStringLiteral("CXXFLAGS"));
    const ProcessResult pkgConfigBuilt = run(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), pkgConfigLines},
                                             pkgConfigEnv, pkgConfigDir);
    ASSERT_EQ(pkgConfigBuilt.exitCode, 0) << qPrintable(pkgConfigBuilt.output);

    OsaTest::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    const struct {
        const char* name;
        QString folder;
    } routes[] = {{"CMake, installed", installed}, {"without CMake", QDir(pkgConfigDir).filePath(QStringLiteral("app"))}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        QTemporaryDir run_home;
        ASSERT_TRUE(run_home.isValid());
        // A new folder for the application, the private CA beside the host as the README's host reads it.
        const QString appDir = run_home.filePath(QStringLiteral("app"));
        ASSERT_TRUE(copyApplicationFolder(route.folder, appDir));
        ASSERT_TRUE(QFile::copy(server.caFile(), QDir(appDir).filePath(QStringLiteral("myhost-ca.pem"))));
        const ProcessResult libraries = run(QStringLiteral("ldd"), {QDir(appDir).filePath(QStringLiteral("myhost"))}, env);
        EXPECT_TRUE(libraries.output.contains(QStringLiteral("libOpenglSwitcherAPI.so.1 => %1/libOpenglSwitcherAPI.so.1").arg(appDir)))
            << qPrintable(libraries.output);
        // The release was built with this suite's Qt, as the page's line for it says.
        EXPECT_TRUE(libraries.output.contains(QStringLiteral("libQt%1Core.so").arg(OSA_QT_MAJOR))) << qPrintable(libraries.output);

        QProcessEnvironment hostEnv = env;
        hostEnv.insert(QStringLiteral("HOME"), run_home.path());
        hostEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), run_home.filePath(QStringLiteral("config")));
        hostEnv.insert(QStringLiteral("XDG_DATA_HOME"), run_home.filePath(QStringLiteral("data")));
        hostEnv.insert(QStringLiteral("XDG_CACHE_HOME"), run_home.filePath(QStringLiteral("cache")));
        QDir(run_home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(run_home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        hostEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), run_home.filePath(QStringLiteral("runtime")));
        hostEnv.insert(QStringLiteral("DISPLAY"), display.display());
        hostEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        hostEnv.insert(QStringLiteral("OSA_HARNESS_ANSWERS"), QStringLiteral("ok,ok"));
        hostEnv.insert(QStringLiteral("OSA_HARNESS_WATCHDOG_MS"), QStringLiteral("60000"));
        const QString log = run_home.filePath(QStringLiteral("harness.log"));
        hostEnv.insert(QStringLiteral("OSA_HARNESS_LOG"), log);
        hostEnv.insert(QStringLiteral("GLOG_log_dir"), run_home.path());
        hostEnv.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("2.1"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY"})
            hostEnv.remove(QString::fromLatin1(name));
        hostEnv.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        const int requestsBefore = server.requests().size();

        const ProcessResult result = run(QDir(appDir).filePath(QStringLiteral("myhost")), {}, hostEnv, run_home.path(),
                                         run_home.filePath(QStringLiteral("host-output.log")));
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.output);
        const QList<QStringList> runs = harnessRuns(log, 2);
        ASSERT_EQ(runs.size(), 2) << qPrintable(result.output);
        const QString first = runs.first().join(QLatin1Char('\n')) + QLatin1Char('\n') + result.output;
        for (const QString& expected : {QStringLiteral("dialog OpenglErrorDialog"),
                                        QStringLiteral("dialog QMessageBox \"OpenGL implementation change\""),
                                        QStringLiteral("OGL_SWITCH_RESULT: SWITCH_SUCCEEDED")})
            EXPECT_TRUE(first.contains(expected)) << "missing \"" << qPrintable(expected) << "\" in\n" << qPrintable(first);
        const QString restarted = runs.last().join(QLatin1Char('\n'));
        EXPECT_TRUE(restarted.contains(QStringLiteral("main window shown"))) << qPrintable(restarted);
        EXPECT_TRUE(restarted.contains(QStringLiteral("implementation Software"))) << qPrintable(restarted);
        EXPECT_FALSE(result.output.contains(QStringLiteral("Logging before InitGoogleLogging"))) << qPrintable(result.output);
        // The release's own server was asked, for the device list and for the archive.
        QStringList paths;
        for (int i = requestsBefore; i < server.requests().size(); ++i)
            paths << server.requests().at(i).path;
        EXPECT_TRUE(paths.contains(QStringLiteral("/dl/support/DevicesList"))) << qPrintable(paths.join(' '));
        EXPECT_TRUE(paths.contains(QStringLiteral("/dl/support/opengl32software_win64.zip"))) << qPrintable(paths.join(' '));
        QFile release(QDir(appDir).filePath(QStringLiteral("OpenglSwitcher.release")));
        EXPECT_TRUE(release.open(QIODevice::ReadOnly) && release.readAll() == "release 1\n")
            << "the switcher program records the signed release it installed";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
