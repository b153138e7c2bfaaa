#include "DialogAnswerer.h"
#include "JsonLogSink.h"
#include "Scenario.h"

#include <OglManager.h>

#include <QApplication>
#include <QLibrary>

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

// "--probe real|throw-std|throw-other|level:N", "--renderer NAME" and "--probe-delay-ms N" steer
// the capability probe.
bool installProbeHook(const QStringList& args)
{
    using Hook = Zephra::Ogl::OglManager::TestHook;
    Hook hook;
    const QString probe = OsaScenario::optionValue(args, QStringLiteral("--probe"), QStringLiteral("real"));
    if (probe == QLatin1String("throw-std")) {
        hook.version = Hook::Version::ThrowStdException;
    } else if (probe == QLatin1String("throw-other")) {
        hook.version = Hook::Version::ThrowOther;
    } else if (probe.startsWith(QLatin1String("level:"))) {
        bool ok = false;
        hook.version = Hook::Version::Level;
        hook.level = static_cast<Zephra::Ogl::OglCapability>(probe.mid(6).toInt(&ok));
        if (!ok)
            return false;
    } else if (probe != QLatin1String("real")) {
        return false;
    }
    if (args.contains(QStringLiteral("--renderer")))
        hook.renderer = OsaScenario::optionValue(args, QStringLiteral("--renderer")).toStdString();
    if (args.contains(QStringLiteral("--probe-delay-ms")))
        hook.delayMs = OsaScenario::optionValue(args, QStringLiteral("--probe-delay-ms")).toInt();
    if (hook.version != Hook::Version::Real || hook.renderer || hook.delayMs > 0)
        Zephra::Ogl::OglManager::SetTestHook(hook);
    return true;
}

// "--address-space-mb N" caps this process's address space before anything sizeable exists. Wine
// enforces no such cap, so on Windows the runs go without it.
void limitAddressSpace([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifndef _WIN32
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--address-space-mb") == 0) {
            const rlim_t bytes = static_cast<rlim_t>(std::strtoull(argv[i + 1], nullptr, 10)) << 20;
            const rlimit limit{bytes, bytes};
            if (bytes > 0 && ::setrlimit(RLIMIT_AS, &limit) != 0)
                std::perror("setrlimit");
        }
    }
#endif
}

// "--ca-file FILE" trusts the PEM certificates in FILE besides the system's roots (see
// TrustCaModule.cpp) and prints the counts of the CA list.
bool trustCaFile(const QStringList& args)
{
    const QString file = OsaScenario::optionValue(args, QStringLiteral("--ca-file"));
    if (file.isEmpty())
        return true;
    using TrustCaFile = bool (*)(const char*, int*, int*, int*);
    QString modulePath = QStringLiteral(OSA_TRUST_CA_MODULE);
#ifdef _WIN32
    // A cross build names its files by their Unix paths, which Wine shows on drive Z:; this host
    // runs in a folder on another drive.
    if (modulePath.startsWith(QLatin1Char('/')))
        modulePath.prepend(QStringLiteral("Z:"));
#endif
    QLibrary module(modulePath);
    const auto trust = reinterpret_cast<TrustCaFile>(module.resolve("osaTrustCaFile"));
    int system = 0;
    int added = 0;
    int total = 0;
    if (!trust) {
        OsaScenario::emitError(module.errorString());
        return false;
    }
    if (!trust(file.toUtf8().constData(), &system, &added, &total))
        return false;
    OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("trusted-cas")},
                           {QStringLiteral("system"), system},
                           {QStringLiteral("added"), added},
                           {QStringLiteral("default"), total}});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    limitAddressSpace(argc, argv);
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    OsaScenario::JsonLogSink sink;
    google::AddLogSink(&sink);

    // Taken before QApplication, which removes the options it knows from argv. On Windows from the
    // wide command line: argv holds the ANSI code page, which loses most of Unicode.
    QStringList args;
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
#endif

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZephraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ScenarioHost"));

    const OsaScenario::ScenarioMain scenario = args.isEmpty() ? nullptr : OsaScenario::findScenario(args.first());
    int code = 2;
    if (!scenario) {
        OsaScenario::emitError(QStringLiteral("usage: ScenarioHost <%1> [options]")
                                   .arg(OsaScenario::scenarioNames().join(QLatin1Char('|'))));
    } else if (!installProbeHook(args)) {
        OsaScenario::emitError(QStringLiteral("bad --probe value"));
    } else if (!trustCaFile(args)) {
        OsaScenario::emitError(QStringLiteral("--ca-file names no PEM certificate, or this Qt has no TLS"));
    } else {
        const int watchdogMs = OsaScenario::optionValue(args, QStringLiteral("--watchdog-ms"), QStringLiteral("5000")).toInt();
        OsaScenario::DialogAnswerer answerer(OsaScenario::optionValues(args, QStringLiteral("--answer")), watchdogMs);
        answerer.start();
        code = scenario(app, args);
        if (!answerer.remainingAnswers().isEmpty())
            OsaScenario::emitError(QStringLiteral("answers left unused: %1")
                                       .arg(answerer.remainingAnswers().join(QLatin1Char(' '))));
    }
    OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("exit")}, {QStringLiteral("code"), code}});

    google::RemoveLogSink(&sink);
    google::ShutdownGoogleLogging();
    return code;
}
