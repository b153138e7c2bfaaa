#include "ModuleIntake.h"
#include "TestEnvironment.h"
#include "SwitchTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using Zephra::App::OpenglImplementation;
using Zephra::App::OpenglSwitchHelper;
using Zephra::App::OpenglSwitcherImplTestAccess;
using Results = std::vector<std::string>;

namespace {

// The literal is split after \x7f because E is a hex digit and would otherwise be read as part of
// the escape. 21 bytes repeated 200 times give 4200 bytes, the size around which the two cap rows
// are built.
const QByteArray kModule = QByteArray("\x7f" "ELF stand-in module ", 21).repeated(200);

// Several of the intake's chunks long and hard to compress, so a damaged member has been partly
// written by the time the damage shows.
QByteArray noisyBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed makes every run produce the same bytes, so the digest and the damaged spot are
    // repeatable. It must not be zero: the shifts and xors below would keep a zero state at zero
    // and the data would compress to almost nothing.
    quint32 state = 2463534242u;
    for (char& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return data;
}
const QByteArray kNoisyModule = noisyBytes(1 << 20);

// Selects whose SHA-256 trust() puts into the environment. Module and NoisyModule have to agree
// with the bytes the row packs, Empty is the digest of zero bytes, and Other matches no content
// used in the table.
enum class Trust { Module, NoisyModule, Empty, Other, Nothing };

// How the archive is spoilt after it has been written.
enum class Damage {
    None,
    Truncate,  // cut in half: the central directory is gone
    Checksum,  // both stored CRCs altered: the member inflates in full and fails only at its end
    Stream,    // a byte of the deflated data altered: the member fails while it inflates
};

// Rows are filled by position, so a row that needs damage or cap has to spell out every field
// before it. A new field goes at the end unless all rows are adapted.
struct IntakeCase
{
    const char* name;
    QString downloadName;                // the file the download manager reports
    std::vector<OsaTest::ZipEntry> zip;  // empty: the download is kModule itself, not an archive
    Trust trust = Trust::Module;
    // Codes the tracker must have recorded, in order; a successful intake records none.
    Results results;
    // The complete folder listing afterwards. No row lists the archive, so it has to be gone after
    // success and failure alike.
    QStringList filesLeft;
    QString modulePath;  // file name in the download folder; empty: modulePath stays empty
    Damage damage = Damage::None;
    // In bytes. A negative value leaves the cap variable unset, while 0 would be set as a real
    // cap.
    qint64 cap = -1;
};

const QString kMember = QStringLiteral("opengl32software.dll");

class IntakeTest : public ::testing::TestWithParam<IntakeCase>
{
protected:
    void SetUp() override
    {
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
        switcher = OpenglSwitchHelper::createSwitcher(nullptr);
        access = std::make_unique<OpenglSwitcherImplTestAccess>(switcher);
        // The fixture keeps its own reference, so the recorded results stay readable whatever the
        // switcher does with the one it is given.
        tracker = new OsaTest::RecordingTracker;
        access->setTracker(tracker);
    }

    void TearDown() override
    {
        // The access object was built on the switcher, so it goes first. The environment belongs
        // to the whole process: without the two unsets, a digest or cap would carry over into the
        // next test.
        access.reset();
        switcher.reset();
        qunsetenv("OPENGL_SWITCHER_TRUSTED_SHA256");
        qunsetenv("OPENGL_SWITCHER_MAX_MODULE_BYTES");
    }

    void trust(Trust what)
    {
        switch (what) {
        case Trust::Module:
            qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex(kModule).toLatin1());
            break;
        case Trust::NoisyModule:
            qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex(kNoisyModule).toLatin1());
            break;
        case Trust::Empty:
            qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex({}).toLatin1());
            break;
        case Trust::Other:
            // A genuine digest of bytes that no row packs, so the refusal comes from a mismatch.
            qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", (OsaTest::sha256Hex("other") + ";").toLatin1());
            break;
        case Trust::Nothing:
            qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", "");
            break;
        }
    }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // The archive holds one member, as every damaged case of the table does.
    static bool damage(const QString& archive, Damage how)
    {
        QFile file(archive);
        if (how == Damage::None)
            return true;
        // QFile::resize works on the file by name here, so this branch needs no open and returns
        // before it.
        if (how == Damage::Truncate)
            return file.resize(file.size() / 2);
        // ReadWrite keeps the existing contents; WriteOnly alone would empty the file before it is
        // read.
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const int local = bytes.indexOf("PK\x03\x04");
        const int central = bytes.indexOf("PK\x01\x02");
        if (local < 0 || central < 0)
            return false;
        if (how == Damage::Checksum) {
            // The CRC-32 sits 14 bytes into a local header and 16 bytes into a central directory
            // entry. Both copies get the same bit flipped so that they still agree with each
            // other; otherwise a reader comparing the headers could refuse the member before
            // inflating it.
            bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 0x01);
            bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x01);
        } else {
            // The deflated data follows the 30 fixed header bytes, the name and the extra field.
            // Only the low byte of each 16-bit length is read, so both lengths must stay below
            // 256. For the 20-character member name and no extra field, the data starts at local +
            // 50.
            const int data = local + 30 + static_cast<uchar>(bytes[local + 26]) + static_cast<uchar>(bytes[local + 28]);
            // The middle of the span up to the central directory, so a good part of the noisy
            // module has been inflated when the altered byte is reached.
            bytes[data + (central - data) / 2] = static_cast<char>(bytes[data + (central - data) / 2] ^ 0x55);
        }
        // readAll left the position at the end, hence the seek. The length is unchanged, so the
        // write covers the whole file, and the QFile is flushed when it is destroyed on return.
        return file.seek(0) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir folder;
    boost::intrusive_ptr<Zephra::App::IOpenglSwitcher> switcher;
    std::unique_ptr<OpenglSwitcherImplTestAccess> access;
    boost::intrusive_ptr<OsaTest::RecordingTracker> tracker;
};

TEST_P(IntakeTest, LeavesTheExpectedFilesReportAndModulePath)
{
    const IntakeCase& c = GetParam();
    const QString downloaded = path(c.downloadName);
    // An empty member list writes the raw module under whatever name the row gives, which serves
    // both the direct .dll rows and the row whose .zip name hides a file that is no archive.
    if (c.zip.empty()) {
        ASSERT_TRUE(OsaTest::writeFile(downloaded, kModule));
    } else {
        ASSERT_TRUE(OsaTest::writeZip(downloaded, c.zip));
        ASSERT_TRUE(damage(downloaded, c.damage));
    }
    trust(c.trust);
    if (c.cap >= 0)
        qputenv("OPENGL_SWITCHER_MAX_MODULE_BYTES", QByteArray::number(c.cap));

    access->takeInModule(downloaded);

    EXPECT_EQ(tracker->results, c.results);
    EXPECT_EQ(OsaTest::entriesOf(folder.path()), c.filesLeft);
    // A null and an empty QString compare equal, so this accepts either form when no module path
    // is expected.
    EXPECT_EQ(access->modulePath(), c.modulePath.isEmpty() ? QString() : path(c.modulePath));
    if (!c.modulePath.isEmpty() && !c.zip.empty()) {
        // Relies on the module being the last member of the archive: the row with a readme lists
        // the readme first.
        EXPECT_EQ(OsaTest::readAll(path(c.modulePath)), c.zip.back().data);
    }
}

const Results kUnpackFailed{"UNPACK_FAILED"};
const QString kArchive = QStringLiteral("opengl32software_win64.zip");
// The archive name up to its first dot, plus .dll, which is the rule ModuleOutputPathTest checks.
const QString kOutput = QStringLiteral("opengl32software_win64.dll");

INSTANTIATE_TEST_SUITE_P(
    Cases, IntakeTest,
    ::testing::Values(
        IntakeCase{"ZipArchive", kArchive, {{kMember, kModule}}, Trust::Module, {}, {kOutput}, kOutput},
        IntakeCase{"ZipWithOtherMembers", kArchive, {{"readme.txt", "hello"}, {kMember, kModule}}, Trust::Module, {}, {kOutput}, kOutput},
        IntakeCase{"DllDownloadTakenAsIs", "module.dll", {}, Trust::Module, {}, {"module.dll"}, "module.dll"},
        IntakeCase{"DllDownloadUntrusted", "module.dll", {}, Trust::Other, kUnpackFailed, {}, {}},
        IntakeCase{"CapitalDllSuffixIsAnArchive", "module.DLL", {}, Trust::Module, kUnpackFailed, {}, {}},
        IntakeCase{"MemberInSubdirectory", kArchive, {{"bin/" + kMember, kModule}}, Trust::Module, kUnpackFailed, {}, {}},
        IntakeCase{"MemberDiffersInCase", kArchive, {{"OpenGL32Software.DLL", kModule}}, Trust::Module, {}, {kOutput}, kOutput},
        IntakeCase{"EmptyMember", kArchive, {{kMember, QByteArray()}}, Trust::Empty, {}, {kOutput}, kOutput},
        IntakeCase{"OtherArchiveName", "opengl32software.win64.v2.zip", {{kMember, kModule}}, Trust::Module, {}, {kOutput}, kOutput},
        IntakeCase{"WrongDigest", kArchive, {{kMember, kModule}}, Trust::Other, kUnpackFailed, {}, {}},
        IntakeCase{"NoDigestConfigured", kArchive, {{kMember, kModule}}, Trust::Nothing, kUnpackFailed, {}, {}},
        IntakeCase{"TruncatedArchive", kArchive, {{kMember, kModule}}, Trust::Module, kUnpackFailed, {}, {}, Damage::Truncate},
        IntakeCase{"WrongChecksumFoundAtTheEnd", kArchive, {{kMember, kNoisyModule}}, Trust::NoisyModule, kUnpackFailed, {}, {},
                   Damage::Checksum},
        IntakeCase{"DamagedDeflateStream", kArchive, {{kMember, kNoisyModule}}, Trust::NoisyModule, kUnpackFailed, {}, {},
                   Damage::Stream},
        IntakeCase{"NotAnArchive", kArchive, {}, Trust::Module, kUnpackFailed, {}, {}},
        IntakeCase{"MemberOverTheCap", kArchive, {{kMember, kModule}}, Trust::Module, kUnpackFailed, {}, {}, Damage::None,
                   kModule.size() - 1},
        IntakeCase{"MemberAtTheCap", kArchive, {{kMember, kModule}}, Trust::Module, {}, {kOutput}, kOutput, Damage::None,
                   kModule.size()}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses the set-up of IntakeTest under a suite name of its own for TEST_F. These tests have no
// parameter, so neither they nor the shared set-up may call GetParam.
class IntakeWriteTest : public IntakeTest
{
};

TEST_F(IntakeWriteTest, ALinkPlantedUnderTheOutputNameIsReplacedNotFollowed)
{
    // A second folder, so that following the link would show as a change outside the download
    // folder.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    ASSERT_TRUE(OsaTest::writeFile(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, path(kOutput)));
    ASSERT_TRUE(OsaTest::writeZip(path(kArchive), {{kMember, kModule}}));
    trust(Trust::Module);

    access->takeInModule(path(kArchive));

    EXPECT_TRUE(tracker->results.empty());
    EXPECT_EQ(OsaTest::readAll(victim), QByteArray("precious"));
    // isSymLink looks at the entry itself, so this fails if the output was written through the
    // link even when the contents are right.
    EXPECT_FALSE(QFileInfo(path(kOutput)).isSymLink());
    EXPECT_EQ(access->modulePath(), path(kOutput));
}

TEST_F(IntakeWriteTest, AShortWriteLeavesNothingAndReportsUnpackFailed)
{
    // 524288 equal bytes deflate to very little, and the archive is written before the limit is
    // set, so only the unpacked module can hit the limit.
    const QByteArray big(512 * 1024, 'b');
    ASSERT_TRUE(OsaTest::writeZip(path(kArchive), {{kMember, big}}));
    qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex(big).toLatin1());

    // A file size limit below the module makes the write come up short, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with an error that the intake can handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, to 65536 bytes, because an unprivileged process can raise it
    // again up to the untouched hard limit.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    access->takeInModule(path(kArchive));
    // The limit applies to the whole process, so it is restored before the checks, which may write
    // output themselves.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(tracker->results, kUnpackFailed);
    EXPECT_TRUE(OsaTest::entriesOf(folder.path()).isEmpty()) << OsaTest::entriesOf(folder.path()).join(' ').toStdString();
    EXPECT_TRUE(access->modulePath().isEmpty());
}

// A write that fails (a full disk, here a file size limit, which stops root too) is named by the
// system's own reason, not as a damaged member with a zip error of 0.
TEST_F(IntakeWriteTest, AFailedWriteNamesTheSystemError)
{
    const QByteArray big(512 * 1024, 'b');
    ASSERT_TRUE(OsaTest::writeZip(path(kArchive), {{kMember, big}}));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString failure;
    const Zephra::App::UnpackedModule unpacked = Zephra::App::unpackModule(path(kArchive), path(kOutput), &failure);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(unpacked.ok());
    EXPECT_EQ(failure.toStdString(), QStringLiteral("cannot write the module beside %1: %2")
                                         .arg(QDir::toNativeSeparators(path(kOutput)), QString::fromLocal8Bit(std::strerror(EFBIG)))
                                         .toStdString());
}

TEST_F(IntakeWriteTest, AModuleFarLargerThanTheMemoryItMayCostIsTakenIn)
{
    // 64 << 20 is 67108864 bytes, and 16 << 10 KB is 16 MiB, a quarter of that. An intake that
    // held the whole module in memory at once would exceed the allowance.
    constexpr int kModuleBytes = 64 << 20;
    constexpr long kAllowedKb = 16 << 10;
    {
        const QByteArray big(kModuleBytes, 'm');
        ASSERT_TRUE(OsaTest::writeZip(path(kArchive), {{kMember, big}}));
        qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex(big).toLatin1());
    }
    // Writing 5 to clear_refs sets the peak back to what is resident now, so the peak read after
    // the intake is what the intake itself added; the module's buffer above is unmapped by now.
    {
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
            GTEST_SKIP() << "the kernel does not let this process reset its peak resident size";
    }
    const long before = OsaTest::peakResidentKb();
    ASSERT_GT(before, 0);

    access->takeInModule(path(kArchive));

    EXPECT_EQ(access->modulePath(), path(kOutput));
    EXPECT_EQ(QFileInfo(path(kOutput)).size(), kModuleBytes);
    // Both readings are peaks, so the difference shows memory used during the intake even if it
    // was released before the call returned.
    EXPECT_LE(OsaTest::peakResidentKb() - before, kAllowedKb);
}

// The downloaded module has one name, wherever its archive lies and whatever the archive is called.
TEST(ModuleOutputPathTest, IsTheDownloadedModuleBesideTheArchive)
{
    EXPECT_EQ(Zephra::App::moduleOutputPath(QStringLiteral("/a/b.c/x.y.zip")), QStringLiteral("/a/b.c/opengl32software_win64.dll"));
    EXPECT_EQ(Zephra::App::moduleOutputPath(QStringLiteral("/a/noext")), QStringLiteral("/a/opengl32software_win64.dll"));
    EXPECT_EQ(Zephra::App::moduleOutputPath(QStringLiteral("/a/opengl32software_win64.zip")),
              QStringLiteral("/a/opengl32software_win64.dll"));
}

} // namespace
