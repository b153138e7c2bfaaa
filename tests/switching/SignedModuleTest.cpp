// Modules trusted by the maker's signed statement: each case downloads an archive from a local
// server, through the scenario host's real intake, and installs it with the real switcher program.

#include "LocalHttpServer.h"
#include "ModuleSigning.h"
#include "ScenarioRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <optional>

namespace {

// The server answers under this route, and the base URL plus this route is the address that the
// host's records must name, so both uses have to stay the same string.
const QString kModuleRoute = QStringLiteral("/dl/support/opengl32software_win64.zip");

// A file that cannot be opened reads as an empty array. The final checks rely on that: comparing
// with an empty QByteArray is how they say that a file was not written.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On Windows a module is tried as the host's "opengl32.dll" before it goes in: there the signed
// module is one that loads and renders here.
#ifdef OSA_LOADABLE_OPENGL_MODULE
const QByteArray kModule = readAll(QStringLiteral(OSA_LOADABLE_OPENGL_MODULE));
#else
// The text is 29 characters, so 200 repeats make 5800 bytes, a different size from the other
// module's.
const QByteArray kModule = QByteArray("signed stand-in module bytes ").repeated(200);
#endif
// The text is 19 characters, so 300 repeats make 5700 bytes. The row StatementForOtherBytes has
// that number in its expected message, so a change to the text or the count has to be made there
// too.
const QByteArray kOtherModule = QByteArray("other module bytes ").repeated(300);

// True only when the file opened and write() accepted every byte. Truncate matters for the swap,
// where shorter content must not keep the tail of the longer file it replaces.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// What travels in the archive with the module: no statement, a valid one, one altered after
// signing, one signed for kOtherModule, or one made too long.
enum class Statement { None, Signed, OneByteChanged, OtherBytes, OverTheCap };

// The rows fill this aggregate by position, so reordering or inserting a field shifts the values
// of every row. Fields left off the end of a row keep their defaults, which for the three last
// pointers means no error, no warning and no new release record.
struct SignedCase
{
    const char* name;
    Statement statement;
    // Name of the testing key that signs. The rows expect "first" and "second" to be accepted and
    // "unknown" to be refused.
    const char* key = "first";
    quint64 release = 3;
    const char* installedBefore = nullptr;  // the release record the switcher program left earlier
    bool digestListed = false;
    // Makes the test play the switcher's part itself: the host runs against the recorder, then the
    // module file is overwritten and the real program is run on it.
    bool swappedBeforeSwitcher = false;
    const char* result = "SWITCH_SUCCEEDED";  // the event the host reports
    // The ERROR record that says why ("%1": the module's address; "%2": the first key's hex).
    const char* error = nullptr;
    // Unlike the error, which is matched by its beginning, this text has to be the complete
    // record.
    const char* warning = nullptr;
    const char* releaseAfter = nullptr;  // what the release record holds afterwards; nullptr: absent
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the bytes of the struct.
void PrintTo(const SignedCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds the statement a case puts into the archive. An empty result stands for no statement, and
// the test asserts that only Statement::None yields one, which also catches a signing helper that
// returned nothing.
QByteArray statementFor(const SignedCase& c)
{
    OsaTest::StatementFields fields;
    fields.release = c.release;
    switch (c.statement) {
    case Statement::None:
        return {};
    case Statement::Signed:
        return OsaTest::signedStatement(kModule, QString::fromLatin1(c.key), fields);
    case Statement::OneByteChanged: {
        QByteArray statement = OsaTest::signedStatement(kModule, QString::fromLatin1(c.key), fields);
        // "release " is 8 characters, so this is the first digit of the release number. Adding one
        // turns "release 3" into "release 4" while the signature still covers the 3. The digit
        // should not be 9, whose successor is no digit.
        const int at = statement.indexOf("release ") + 8;
        statement[at] = static_cast<char>(statement[at] + 1);
        return statement;
    }
    case Statement::OtherBytes:
        // The signature itself verifies here; only the module delivered with it differs from the
        // one it describes.
        return OsaTest::signedStatement(kOtherModule, QString::fromLatin1(c.key), fields);
    case Statement::OverTheCap:
        // The padding alone is 4096 bytes, so with a non-empty statement in front the total passes
        // the limit whatever the statement's own length.
        return OsaTest::signedStatement(kModule, QString::fromLatin1(c.key), fields) + QByteArray(4096, '#');
    }
    return {};
}

// The public half of a testing key, as the records name it.
QString publicKeyOf(const char* key)
{
    // The key is cut out of a freshly signed statement, so the test keeps no copy of it.
    // "signature ed25519 " is 18 characters, and an Ed25519 public key is 32 bytes, hence 64 hex
    // digits.
    const QByteArray statement = OsaTest::signedStatement(kModule, QString::fromLatin1(key));
    const int at = statement.indexOf("signature ed25519 ") + 18;
    return QString::fromLatin1(statement.mid(at, 64));
}

// Gives each matching log record as its line number, a space and its text, which is why the
// expected messages in the rows start with numbers such as "457 ".
QStringList recordsOf(const OsaTest::ScenarioResult& result, const char* severity)
{
    QStringList records;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String(severity))
            records << QString::number(log.value(QStringLiteral("line")).toInt()) + QLatin1Char(' ')
                           + log.value(QStringLiteral("text")).toString();
    }
    return records;
}

// Order and repeats are kept, so comparing with a one-element list also fails when the host
// reports a second event.
QStringList eventsOf(const OsaTest::ScenarioResult& result)
{
    QStringList events;
    for (const QJsonObject& event : result.ofType(QStringLiteral("event")))
        events << event.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("RESULT")).toString();
    return events;
}

// Reads back what the recorder wrote, skipping its "cwd=" and "module-bytes=" lines. The recorder
// appends, so two runs in one folder would yield both argument lists joined. A missing record
// gives an empty list.
QStringList recordedArguments(const QString& appDir)
{
    QStringList arguments;
    for (const QByteArray& line : readAll(appDir + QStringLiteral("/switcher-record.txt")).split('\n')) {
        if (line.startsWith("arg="))
            arguments << QString::fromUtf8(line.mid(4));
    }
    return arguments;
}

class SignedModuleTest : public ::testing::TestWithParam<SignedCase>
{
};

// Runs the host once against the prepared archive, optionally replays the switcher on swapped
// bytes, then compares events, records, installed files and leftovers with the row. Server,
// variables, release record and programs must all be in place before run().
TEST_P(SignedModuleTest, TakesOnlyWhatAPinnedKeySignedForTheseBytes)
{
    const SignedCase& c = GetParam();
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    const QByteArray statement = statementFor(c);
    ASSERT_EQ(statement.isEmpty(), c.statement == Statement::None);
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.stall(kModuleRoute, 300, OsaTest::moduleArchive(kModule, c.statement == Statement::None ? QByteArray() : statement));
    runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), c.digestListed ? sha256(kModule) : QString());
    const QString releaseRecord = runner.appDir() + QStringLiteral("/OpenglSwitcher.release");
    if (c.installedBefore) {
        ASSERT_TRUE(writeAll(releaseRecord, c.installedBefore));
    }
    // A swap needs a moment between the intake and the switcher program: a stand-in that records
    // its command line takes the real program's place for the host's run.
    const QString program = runner.appDir() + QStringLiteral("/OpenglSwitcher.exe");
    // Both programs go in under the same name, so the host starts whichever is there. The recorder
    // writes beside itself, which puts its record in the application folder, where
    // recordedArguments() looks.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.swappedBeforeSwitcher ? OSA_RECORDING_SWITCHER : OSA_SWITCHER_PROGRAM), program));
    ASSERT_TRUE(runner.addProbeProgram());

    const OsaTest::ScenarioResult result = runner.run({"switch", "--request", "software", "--answer", "progress"});
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    // The recorder exits with 0 by default, so in the swap case the host sees a success even
    // though the row's result is "NOT_INSTALLED". That value is never expected as an event; it
    // only makes installed false further down.
    EXPECT_EQ(eventsOf(result), QStringList{QString::fromLatin1(c.swappedBeforeSwitcher ? "SWITCH_SUCCEEDED" : c.result)})
        << result.transcript().toStdString();

    const QString downloads = runner.cacheLocation() + QStringLiteral("/downloads");
    // Stays empty unless the test starts the switcher itself, so the exit code and log are checked
    // for the swap case alone.
    std::optional<int> switcherExit;
    QByteArray switcherLog;
    if (c.swappedBeforeSwitcher) {
        const QStringList arguments = recordedArguments(runner.appDir());
        const int at = arguments.indexOf(QStringLiteral("--downloaded_module"));
        ASSERT_GE(at, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(readAll(arguments.at(at + 1) + QStringLiteral(".sig")), statement) << "the statement waits beside the module";
        // From here the file holds other bytes than those the host accepted, while the statement
        // beside it is unchanged.
        ASSERT_TRUE(writeAll(arguments.at(at + 1), kOtherModule));
        // QFile::copy() does not overwrite an existing file, so the recorder has to be removed
        // before the real program can take its name.
        ASSERT_TRUE(QFile::remove(program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), program));
        QProcess switcher;
        switcher.setWorkingDirectory(runner.appDir());
        // The real program gets exactly the arguments the host passed to the recorder, from the
        // application folder.
        switcher.start(program, arguments);
        ASSERT_TRUE(switcher.waitForFinished(60000));
        switcherExit = switcher.exitCode();
        switcherLog = readAll(runner.appDir() + QStringLiteral("/OpenglSwitcher.log"));
    }

    const QString address = server.baseUrl() + kModuleRoute;
    // The two-argument form of arg() fills both places in one pass, so a percent sequence inside
    // the address could not be taken for a place.
    const auto expand = [&](const char* text) {
        return QString::fromUtf8(text).arg(address, publicKeyOf("first"));
    };
    const QStringList errors = recordsOf(result, "ERROR");
    if (c.error) {
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        // Only the beginning is compared, because some rows stop before a digest or a key, as in
        // "refused: its SHA-256 ".
        EXPECT_TRUE(errors.first().startsWith(expand(c.error))) << errors.first().toStdString() << "\n  expected "
                                                                << expand(c.error).toStdString();
    } else {
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    const QStringList warnings = recordsOf(result, "WARNING");
    EXPECT_EQ(warnings, c.warning ? QStringList{expand(c.warning)} : QStringList());

    const bool installed = QString::fromLatin1(c.result) == QLatin1String("SWITCH_SUCCEEDED");
    if (switcherExit) {
        EXPECT_EQ(*switcherExit, 6) << switcherLog.toStdString();
        EXPECT_TRUE(switcherLog.contains("refused module")) << switcherLog.toStdString();
        EXPECT_TRUE(switcherLog.contains("its statement is for other bytes")) << switcherLog.toStdString();
    }
    // An absent file reads as empty, so a refused module must leave no "opengl32.dll" with
    // content.
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32.dll")), installed ? kModule : QByteArray());
    EXPECT_FALSE(QFile::exists(runner.appDir() + QStringLiteral("/opengl32software.dll")));
    // With no releaseAfter the record must still hold what was there before the run. When both are
    // null the two sides are empty, which means that no record was written.
    EXPECT_EQ(readAll(releaseRecord), c.releaseAfter ? QByteArray(c.releaseAfter) : QByteArray(c.installedBefore));
    // In the swap case the recorder consumes nothing and the test has written to the module file
    // itself, so leftovers say nothing about the host.
    if (!c.swappedBeforeSwitcher) {
        EXPECT_TRUE(QDir(downloads).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "the archive, the module and its statement are gone: "
            << QDir(downloads).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    }
}

// ReleaseBelowTheInstalledOne is the one row that expects a warning as well as an error: release 2
// against a recorded 5. The names become test names, so they have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Statements, SignedModuleTest,
    ::testing::Values(
        SignedCase{"SignedByAPinnedKeyAndNotListed", Statement::Signed, "first", 3, nullptr, false, false, "SWITCH_SUCCEEDED",
                   nullptr, nullptr, "release 3\n"},
        SignedCase{"SignedByTheSecondPinnedKey", Statement::Signed, "second", 4, "release 4\n", false, false,
                   "SWITCH_SUCCEEDED", nullptr, nullptr, "release 4\n"},
        SignedCase{"SignedByAnUnknownKey", Statement::Signed, "unknown", 3, nullptr, false, false, "UNPACK_FAILED",
                   "457 Software module from %1 refused: its statement is signed by an unknown key "},
        SignedCase{"StatementWithOneByteChanged", Statement::OneByteChanged, "first", 3, nullptr, false, false,
                   "UNPACK_FAILED", "457 Software module from %1 refused: its statement's signature by key %2 does not verify"},
        SignedCase{"StatementForOtherBytes", Statement::OtherBytes, "first", 3, nullptr, false, false, "UNPACK_FAILED",
                   "457 Software module from %1 refused: its statement is for other bytes (opengl32software.dll, 5700 bytes, "
                   "SHA-256 "},
        SignedCase{"ReleaseBelowTheInstalledOne", Statement::Signed, "first", 2, "release 5\n", false, false,
                   "UNPACK_FAILED", "457 Software module from %1 refused: its release 2 is older than the installed release 5",
                   "458 Software module from %1 is release 2, older than the installed release 5: it does not replace it"},
        // The intake takes it; the switcher program, run on the swapped file, refuses it.
        SignedCase{"ModuleSwappedBetweenIntakeAndSwitcher", Statement::Signed, "first", 3, nullptr, false, true,
                   "NOT_INSTALLED"},
        // Release 0 is what no record means: nothing is written.
        SignedCase{"DigestListAloneStillWorks", Statement::None, "first", 0, nullptr, true, false, "SWITCH_SUCCEEDED"},
        // The floor holds for a listed module too: without a statement it counts as release 0, and
        // an older statement is older. The switcher program refuses it and the floor stays.
        SignedCase{"DigestListedBelowTheRecordedRelease", Statement::None, "first", 0, "release 5\n", true, false,
                   "SWITCHER_FAILED", "426 OpenGL implementation switcher application failed: exit code 6", nullptr, "release 5\n"},
        SignedCase{"DigestListedWithAnOlderSignedStatement", Statement::Signed, "first", 2, "release 5\n", true, false,
                   "SWITCHER_FAILED", "426 OpenGL implementation switcher application failed: exit code 6", nullptr, "release 5\n"},
        SignedCase{"DigestListedWithoutARecordedRelease", Statement::None, "first", 0, nullptr, true, false,
                   "SWITCH_SUCCEEDED"},
        SignedCase{"NeitherSignatureNorDigest", Statement::None, "first", 0, nullptr, false, false, "UNPACK_FAILED",
                   "452 Software module from %1 refused: its SHA-256 "},
        SignedCase{"StatementOverTheCap", Statement::OverTheCap, "first", 3, nullptr, false, false, "UNPACK_FAILED",
                   "457 Software module from %1 refused: its statement is not a version 1 statement of at most 4096 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A main of its own is needed because the server and QProcess rely on Qt's event handling, which
// wants an application object before the tests start.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
