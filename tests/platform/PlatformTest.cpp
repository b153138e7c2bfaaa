/*
 * Checks the platform layer on Linux against real temporary files, modules loaded with dlopen,
 * threads and child processes. The file tests work in fresh folders from makeTempDir and remove
 * them at the end. The launch tests steer a recording child through environment variables held by
 * ScopedEnv, start it in a work folder, wait for it, and only then compare the record it wrote
 * with the expected text. Environment and umask belong to the whole process, so a test that
 * changes them puts them back before the next one runs.
 */
#include "platform/DigestList.h"
#include "platform/Platform.h"
#include "platform/RegularFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace P = Zephra::App::Platform;

namespace {

fs::path makeTempDir(const std::string& label)
{
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and not a literal. The
    // pointer it returns points into this string, which is why the result is copied into a path
    // before the function returns.
    std::string pattern = (fs::temp_directory_path() / ("osa-platform-" + label + "-XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    return fs::path(made);
}

// A file that can't be opened reads as empty text and raises nothing, so a record that was never
// written shows up as a failed comparison in the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::wstring wide(const fs::path& path)
{
    return P::fromUtf8(path.string());
}

// Sets a variable for the length of a scope. Nested or successive objects for the same name unwind
// correctly because destructors run in reverse order of construction.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv runs, since setenv may change or free the storage
        // that getenv's pointer refers to.
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals or literals held in a test parameter.
    const char* m_name;
    // Tells a variable that was unset from one that was set to nothing; the first is removed
    // again, the second gets its empty value back.
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(PlatformText, Utf8RoundTripAndInvalidInput)
{
    // Covers UTF-8 sequences of one, two, three and four bytes; the last character lies beyond
    // U+FFFF.
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600 /dir with space";
    EXPECT_EQ(P::fromUtf8(P::toUtf8(text)), text);
    EXPECT_EQ(P::toUtf8(L"\u00e9"), "\xc3\xa9");
    // The literal is split because a hex escape takes every hex digit after it, and the letter b
    // would be read as part of it. 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte
    // sequence that the end of the text cuts off; each becomes one U+FFFD while the letters around
    // them stay.
    EXPECT_EQ(P::fromUtf8("a\xff" "b\xc3"), L"a\uFFFDb\uFFFD");
    // These two bytes are an overlong form of the slash. Decoding them as a slash would let a path
    // separator appear where the bytes show none, so each byte must become its own U+FFFD.
    EXPECT_EQ(P::fromUtf8("\xc0\xaf"), L"\uFFFD\uFFFD");
}

struct DigestListCase
{
    const char* name;
    std::string list;
    std::vector<std::string> digests;
};

// Both constants have 64 hex digits, the length of a SHA-256 in hex. The second has unlike halves,
// so dropping its first digit gives a clearly different, 63-digit string.
const std::string kDigestA(64, 'a');
const std::string kDigestB = std::string(32, '0') + std::string(32, 'f');

class DigestList : public ::testing::TestWithParam<DigestListCase>
{
};

TEST_P(DigestList, GivesTheWellFormedDigestsInOrder)
{
    EXPECT_EQ(P::parseDigestList(GetParam().list), GetParam().digests);
}

// A token counts only as a whole: in MalformedDropped the 65-digit and the 63-digit tokens vanish
// instead of being cut or padded to 64. Upper-case entries come out in lower case, and commas,
// semicolons and white space separate in any mixture.
INSTANTIATE_TEST_SUITE_P(
    Lists, DigestList,
    ::testing::Values(DigestListCase{"Empty", "", {}},
                      DigestListCase{"SeparatorsOnly", " ;,\t\n", {}},
                      DigestListCase{"Comma", kDigestA + "," + kDigestB, {kDigestA, kDigestB}},
                      DigestListCase{"SemicolonAndBlank", kDigestA + "; " + kDigestB, {kDigestA, kDigestB}},
                      DigestListCase{"WhiteSpaceAlone", kDigestB + " \t\r\n" + kDigestA, {kDigestB, kDigestA}},
                      DigestListCase{"UpperCase", std::string(64, 'A'), {kDigestA}},
                      DigestListCase{"MalformedDropped", "xyz " + kDigestA + "a " + kDigestB.substr(1) + " " + kDigestB, {kDigestB}},
                      DigestListCase{"NonHexDropped", std::string(63, 'a') + "g", {}}),
    [](const ::testing::TestParamInfo<DigestListCase>& info) { return std::string(info.param.name); });

// A digest is trusted exactly as a list entry reads: lower-case and whole. An empty digest, what a
// module that could not be read gives, never is.
TEST(TrustedList, TrustsOnlyTheListedDigestsAsTheyAreWritten)
{
    // The malformed first token is dropped and the upper-case one is stored as kDigestA, which
    // leaves two entries in the order they were written.
    const P::TrustedList list("xyz;" + kDigestB + " " + std::string(64, 'A'));
    EXPECT_EQ(list.entries(), (std::vector<std::string>{kDigestB, kDigestA}));
    EXPECT_EQ(list.size(), 2u);
    // Letter case is folded for the list but not for the question: 64 upper-case A's were accepted
    // as an entry above, yet asking for that same text gives false.
    const struct
    {
        std::string digest;
        bool trusted;
    } cases[] = {{kDigestA, true},   {kDigestB, true},      {std::string(64, 'A'), false}, {"xyz", false},
                 {"", false},         {kDigestB.substr(1), false}, {kDigestB + "0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(list.contains(c.digest), c.trusted) << '"' << c.digest << '"';
    // An empty list must not match an empty digest either, because sha256HexOfFile returns "" for
    // a file it can't read.
    EXPECT_FALSE(P::TrustedList("").contains(""));
    EXPECT_TRUE(P::TrustedList("").empty());
}

// A list is parsed the first time it is asked for, by whichever thread asks first, and handed out
// from then on: every thread gets the same one.
TEST(TrustedList, EachListIsParsedOnceWhateverThreadAsks)
{
    // The malformed last token makes this text differ from those the other tests ask for, so the
    // first request for it comes from one of the threads below. It adds no entry.
    const std::string text = kDigestA + ";" + kDigestB + "; parsed-once";
    // The vector has its full size before the threads start. Each thread writes only its own
    // element, and the elements are read after the joins, so no lock is needed.
    std::vector<const P::TrustedList*> seen(16, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while earlier threads
    // may still be starting.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &P::trustedList(text); });
    for (std::thread& thread : threads)
        thread.join();
    for (const P::TrustedList* list : seen)
        EXPECT_EQ(list, seen.front());
    // Comparing addresses proves that the same object is handed out; equal contents alone would
    // also pass if the list were parsed again.
    EXPECT_EQ(&P::trustedList(text), seen.front());
    EXPECT_EQ(seen.front()->entries(), (std::vector<std::string>{kDigestA, kDigestB}));
    EXPECT_NE(&P::trustedList(kDigestA), seen.front());
}

// A testing build takes either list from its variable while it is set, also set to nothing, which
// trusts nothing; the same value is not parsed again.
TEST(TrustedList, TheVariableReplacesTheConfiguredListWhileItIsSet)
{
    const struct
    {
        const char* variable;
        const P::TrustedList& (*list)();
    } lists[] = {{"OPENGL_SWITCHER_TRUSTED_SHA256", &P::trustedModuleDigests},
                 {"OPENGL_SWITCHER_TRUSTED_ED25519", &P::trustedSigningKeys}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.variable);
        const char* before = std::getenv(l.variable);
        // The value is copied before the variable is changed, and the optional keeps unset apart
        // from set to nothing, so the environment can be restored as it was.
        const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
        ::unsetenv(l.variable);
        // This reference is held through all the changes below and compared by address at the end,
        // so the configured list must stay alive while an override is in force.
        const P::TrustedList& configured = l.list();
        EXPECT_EQ(&l.list(), &configured);

        ::setenv(l.variable, (kDigestA + "," + kDigestB).c_str(), 1);
        const P::TrustedList& overridden = l.list();
        EXPECT_TRUE(overridden.contains(kDigestA));
        EXPECT_TRUE(overridden.contains(kDigestB));
        // Asking twice under one value must give one object. The next step changes the value
        // without unsetting it first, so a result kept from the first override would still contain
        // kDigestA and fail.
        EXPECT_EQ(&l.list(), &overridden);

        ::setenv(l.variable, kDigestB.c_str(), 1);
        EXPECT_FALSE(l.list().contains(kDigestA));
        EXPECT_TRUE(l.list().contains(kDigestB));

        ::setenv(l.variable, "", 1);
        // Set to nothing counts as an override. Falling back to the configured list here would
        // make it impossible to test with no entries at all.
        EXPECT_TRUE(l.list().empty());

        ::unsetenv(l.variable);
        EXPECT_EQ(&l.list(), &configured);
        if (saved)
            ::setenv(l.variable, saved->c_str(), 1);
    }
}

// What the library keeps in the user's data folder (the device list's cache, its validators, the
// check's record) is the user's alone, whatever the umask and whatever mode the replaced file had.
TEST(PlatformReplace, TheNewFileIsTheUsersAlone)
{
    const fs::path folder = makeTempDir("replace");
    const fs::path target = folder / "cache";
    // With this mask an ordinary new file, asked for with 0666, gets 0644 and is readable by
    // everyone. The 0600 expected below must therefore come from replaceFile itself.
    const mode_t umaskBefore = ::umask(022);
    const struct
    {
        const char* name;
        bool existing;
        bool durable;
    } cases[] = {{"new name", false, true}, {"over a readable file", true, true}, {"not durable", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.existing) {
            std::ofstream(target) << "old\n";
            // The stream above was a temporary, closed at the end of its statement. The mode is
            // set explicitly so that a replacement that copied the old file's mode would show as
            // 0644.
            ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        }
        std::string error;
        ASSERT_TRUE(P::replaceFile(target.string(), "new\n", c.durable, nullptr, &error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(target), "new\n");
    }
    ::umask(umaskBefore);
    // The three rounds share one target name, so exactly one entry may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a draft was left";
    fs::remove_all(folder);
}

// The switcher program's own folder is resolved once and then held: a folder swapped for a link
// after it was resolved is not taken for it. An ordinary open follows the link.
TEST(PlatformDirectory, APinnedFolderIsNotOpenedThroughALink)
{
    const fs::path folder = makeTempDir("pinned");
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "link");
    P::Directory pinned;
    EXPECT_TRUE(pinned.open((folder / "real").string(), true));
    P::Directory throughLink;
    // The link is the last part of the path, and the flag set to true makes the open refuse it.
    EXPECT_FALSE(throughLink.open((folder / "link").string(), true));
    P::Directory followed;
    EXPECT_TRUE(followed.open((folder / "link").string(), false));
    // Equal identities show that the link leads to the very folder that was pinned. The refusal
    // above was thus about the link and not about a different target.
    EXPECT_TRUE(followed.identity() == pinned.identity());
    fs::remove_all(folder);
}

TEST(PlatformDigest, KnownValuesAndUnreadableFile)
{
    const fs::path dir = makeTempDir("digest");
    std::ofstream(dir / "abc", std::ios::binary) << "abc";
    std::ofstream(dir / "empty", std::ios::binary);
    {
        // The inner scope closes the stream, so all 200000 bytes are written out before the file
        // is hashed.
        std::ofstream big(dir / "big", std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            big << 'a';
    }
    EXPECT_EQ(P::sha256HexOfFile(wide(dir / "abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(P::sha256HexOfFile(wide(dir / "empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Longer than one read buffer, so the streaming path is exercised.
    EXPECT_EQ(P::sha256HexOfFile(wide(dir / "big")).size(), 64u);
    EXPECT_NE(P::sha256HexOfFile(wide(dir / "big")), P::sha256HexOfFile(wide(dir / "abc")));
    // Failure is reported as an empty string, for a missing file and for a folder alike; callers
    // must not take it for a digest.
    EXPECT_EQ(P::sha256HexOfFile(wide(dir / "missing")), "");
    EXPECT_EQ(P::sha256HexOfFile(wide(dir)), "");
    fs::remove_all(dir);
}

// The path is given as a function because the folders exist only once SetUpTestSuite has run,
// after the parameters were built. A lambda without captures converts to this pointer type.
struct LookupCase
{
    const char* name;
    fs::path (*path)(const fs::path& appDir, const fs::path& otherDir, const fs::path& alias);
    bool loaded;
};

// The folders and the loaded module are shared by all cases of the suite and not changed by them,
// so the order of the cases doesn't matter.
class ModuleLookup : public ::testing::TestWithParam<LookupCase>
{
public:
    static void SetUpTestSuite()
    {
        s_root = makeTempDir("lookup");
        s_appDir = s_root / "app dir";
        s_otherDir = s_root / "other";
        fs::create_directories(s_appDir);
        fs::create_directories(s_otherDir);
        // The copies have equal contents but are separate files, while the hard link below is a
        // second name for the loaded one. Only that difference separates the
        // HardLinkToTheLoadedFile case from SameNameElsewhere.
        fs::copy_file(OSA_TEST_MODULE, s_appDir / "opengl32.dll");
        fs::copy_file(OSA_TEST_MODULE, s_appDir / "opengl32software.dll");
        fs::copy_file(OSA_TEST_MODULE, s_otherDir / "opengl32.dll");
        fs::create_hard_link(s_appDir / "opengl32.dll", s_otherDir / "same file.dll");
        fs::create_directory_symlink(s_appDir, s_root / "alias");
        // A failed load leaves the handle null; each case asserts on it before using it.
        s_handle = ::dlopen((s_appDir / "opengl32.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    static void TearDownTestSuite()
    {
        if (s_handle)
            ::dlclose(s_handle);
        fs::remove_all(s_root);
    }

    static inline fs::path s_root, s_appDir, s_otherDir;
    static inline void* s_handle = nullptr;
};

TEST_P(ModuleLookup, ComparesCanonicalPathsOfLoadedObjects)
{
    ASSERT_NE(s_handle, nullptr) << ::dlerror();
    using Marker = int (*)();
    // Calling into the module proves that the handle belongs to the test module and that its code
    // is really mapped, before any answer about paths is judged.
    const auto marker = reinterpret_cast<Marker>(::dlsym(s_handle, "osaTestModuleMarker"));
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker(), 4242);

    const fs::path path = GetParam().path(s_appDir, s_otherDir, s_root / "alias");
    EXPECT_EQ(P::isModuleLoaded(path.native()), GetParam().loaded) << path;
}

// WithDotSegments builds "app dir/./../app dir/opengl32.dll", which matches only after the path is
// resolved. An empty path must give false and not stand for some default module.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLookup,
    ::testing::Values(
        LookupCase{"LoadedFullPath", [](const fs::path& a, const fs::path&, const fs::path&) { return a / "opengl32.dll"; }, true},
        LookupCase{"ThroughDirectoryLink", [](const fs::path&, const fs::path&, const fs::path& l) { return l / "opengl32.dll"; }, true},
        LookupCase{"WithDotSegments", [](const fs::path& a, const fs::path&, const fs::path&) { return a / "." / ".." / a.filename() / "opengl32.dll"; }, true},
        LookupCase{"PresentButNotLoaded", [](const fs::path& a, const fs::path&, const fs::path&) { return a / "opengl32software.dll"; }, false},
        // Another name of the very file that is loaded is that file.
        LookupCase{"HardLinkToTheLoadedFile", [](const fs::path&, const fs::path& o, const fs::path&) { return o / "same file.dll"; }, true},
        LookupCase{"SameNameElsewhere", [](const fs::path&, const fs::path& o, const fs::path&) { return o / "opengl32.dll"; }, false},
        LookupCase{"Missing", [](const fs::path& a, const fs::path&, const fs::path&) { return a / "nothing.dll"; }, false},
        LookupCase{"Empty", [](const fs::path&, const fs::path&, const fs::path&) { return fs::path(); }, false}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// A process that loaded the file keeps running on it after a switch renamed it away.
TEST(ModuleLookupAfterRename, LoadedModuleStillFoundAfterItsFileIsRenamed)
{
    const fs::path dir = makeTempDir("renamed");
    fs::copy_file(OSA_TEST_MODULE, dir / "opengl32.dll");
    void* handle = ::dlopen((dir / "opengl32.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // The rename changes the name but keeps the file and its mapping. The path used for loading
    // must still be reported although nothing lies there now, and the new name must not be,
    // although it leads to the loaded file.
    fs::rename(dir / "opengl32.dll", dir / "opengl32software.dll");
    EXPECT_TRUE(P::isModuleLoaded((dir / "opengl32.dll").native()));
    EXPECT_FALSE(P::isModuleLoaded((dir / "opengl32software.dll").native()));
    ::dlclose(handle);
    fs::remove_all(dir);
}

// Gives each launch test its own root with a work folder whose name contains a space. The record's
// path is only chosen here; the file appears when the child writes it.
class Launch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = makeTempDir("launch");
        m_workDir = m_root / "work dir";
        fs::create_directories(m_workDir);
        m_record = m_root / "record.txt";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The program is not part of the arguments given here, yet the child reports it as its first
    // one, which expectedRecord takes into account.
    P::LaunchRequest request(std::vector<std::string> arguments) const
    {
        P::LaunchRequest r;
        r.program = OSA_RECORDING_CHILD;
        r.arguments = std::move(arguments);
        r.directory = m_workDir.native();
        return r;
    }

    std::string expectedRecord(const std::string& tag, const std::vector<std::string>& arguments) const
    {
        // The folder is made canonical because the child reports its resolved directory, which
        // differs if the temporary folder is reached through a link. For {"--switch"} and no tag
        // the text is a cwd line, "tag=", an arg line with the program and "arg=--switch".
        std::string text = "cwd=" + fs::canonical(m_workDir).string() + "\ntag=" + tag + "\narg=" + OSA_RECORDING_CHILD + "\n";
        for (const auto& argument : arguments)
            text += "arg=" + argument + "\n";
        return text;
    }

    fs::path m_root, m_workDir, m_record;
};

TEST_F(Launch, ChildSeesExactArgumentsAndDirectoryAndWaitReturnsAfterExit)
{
    ScopedEnv output("OSA_RECORDING_OUTPUT", m_record.string());
    // The child writes its record after this delay, so the comparison below fails if the wait
    // returns early.
    ScopedEnv delay("OSA_RECORDING_DELAY_MS", "300");
    // The space checks that an argument arrives in one piece. The file need not exist, since the
    // child only records the text.
    const std::string module = (m_root / "my downloads/opengl32software_win64.dll").string();
    const std::string bad = m_workDir.string() + "/opengl32.dll";
    const auto started = P::startProcess(request({"--downloaded_module", module, "--switch", "--bad_dll", bad}));
    ASSERT_TRUE(started.started) << started.errorCode;
    EXPECT_GT(started.process, 0);
    EXPECT_TRUE(P::waitForExitAndClose(started.process).succeeded());
    EXPECT_EQ(readFile(m_record), expectedRecord("", {"--downloaded_module", module, "--switch", "--bad_dll", bad}));
}

struct EndCase
{
    const char* name;
    const char* variable;
    const char* value;
    bool signalled;
    unsigned long exitCode;  // or the signal's number
};

class LaunchEnd : public Launch, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(LaunchEnd, TheWaitTellsHowTheProcessEnded)
{
    ScopedEnv output("OSA_RECORDING_OUTPUT", m_record.string());
    ScopedEnv end(GetParam().variable, GetParam().value);
    const auto started = P::startProcess(request({"--switch"}));
    ASSERT_TRUE(started.started);
    const P::WaitResult waited = P::waitForExitAndClose(started.process);
    EXPECT_TRUE(waited.ended);
    EXPECT_EQ(waited.signalled, GetParam().signalled);
    EXPECT_EQ(waited.exitCode, GetParam().exitCode);
    // Success needs both a normal end and code 0: ExitNonZero fails on its 7, KilledBySignal on
    // the signal.
    EXPECT_EQ(waited.succeeded(), !GetParam().signalled && GetParam().exitCode == 0);
    EXPECT_EQ(readFile(m_record), expectedRecord("", {"--switch"}));
    // The process is gone and reaped: a second wait has nothing to wait for.
    EXPECT_FALSE(P::waitForExitAndClose(started.process).ended);
}

// The variable's value is what the child is told, not what is expected: KilledBySignal passes "1"
// and the wait must report SIGTERM as the number.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchEnd,
                         ::testing::Values(EndCase{"ExitZero", "OSA_RECORDING_EXIT_CODE", "0", false, 0},
                                           EndCase{"ExitNonZero", "OSA_RECORDING_EXIT_CODE", "7", false, 7},
                                           EndCase{"KilledBySignal", "OSA_RECORDING_RAISE", "1", true, SIGTERM}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(Launch, StartFailuresGiveTheirErrno)
{
    auto missingProgram = request({"--switch"});
    missingProgram.program = (m_root / "OpenglSwitcher.exe").native();
    auto missingDirectory = request({"--switch"});
    missingDirectory.directory = (m_root / "gone").native();
    auto notExecutable = request({"--switch"});
    // A newly created text file has no execute permission, which is what turns this start into
    // EACCES; the other two fail with ENOENT.
    std::ofstream(m_root / "plain.txt") << "text";
    notExecutable.program = (m_root / "plain.txt").native();

    for (const auto& [r, expected] : {std::pair{missingProgram, ENOENT}, std::pair{missingDirectory, ENOENT}, std::pair{notExecutable, EACCES}}) {
        const auto result = P::startProcess(r);
        EXPECT_FALSE(result.started);
        EXPECT_EQ(result.errorCode, static_cast<unsigned long>(expected));
        EXPECT_EQ(result.process, 0);
    }
    // A failed start gives process 0, so a caller that waits on it anyway must get an answer that
    // nothing ended, not block.
    EXPECT_FALSE(P::waitForExitAndClose(0).ended);
}

TEST_F(Launch, ElevatedGoesThroughPkexecOrFailsWithoutIt)
{
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    ScopedEnv output("OSA_RECORDING_OUTPUT", m_record.string());
    auto elevated = request({"--switch"});
    elevated.elevated = true;
    {
        // The folder is still empty and is the whole search path, so no pkexec of the system can
        // be found. The old PATH returns at the end of this block.
        ScopedEnv path("PATH", bin.string());
        const auto result = P::startProcess(elevated);
        EXPECT_FALSE(result.started);
        EXPECT_EQ(result.errorCode, static_cast<unsigned long>(ENOENT));
    }
    // A stand-in pkexec that marks the environment, then runs the program it was given.
    {
        std::ofstream script(bin / "pkexec");
        // The quoted "$@" keeps each argument whole, and exec lets the program take over the
        // shell's process, so the wait sees the program's own exit code. The tag in the record
        // proves that the launch went this way.
        script << "#!/bin/sh\nOSA_RECORDING_TAG=pkexec exec \"$@\"\n";
    }
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    const auto result = P::startProcess(elevated);
    ASSERT_TRUE(result.started) << result.errorCode;
    EXPECT_TRUE(P::waitForExitAndClose(result.process).succeeded());
    EXPECT_EQ(readFile(m_record), expectedRecord("pkexec", {"--switch"}));
}

// Unlike EndCase, the exit code and the signal have separate fields, and the one that doesn't
// apply is expected to be 0.
struct TimedCase
{
    const char* name;
    const char* variable;
    const char* value;
    P::TimedRun::End end;
    unsigned long exitCode;
    int signal;
    std::string output;
};

class TimedLaunch : public Launch, public ::testing::WithParamInterface<TimedCase>
{
};

TEST_P(TimedLaunch, EndOutputAndCodeAreReported)
{
    const TimedCase& c = GetParam();
    ScopedEnv printed("OSA_RECORDING_STDOUT", "{\"level\":4}\n");
    ScopedEnv output("OSA_RECORDING_OUTPUT", m_record.string());
    ScopedEnv end(c.variable, c.value);
    // Generous for the ends that come by themselves, so that a loaded machine does not turn them into hangs.
    const unsigned long limitMs = c.end == P::TimedRun::End::TimedOut ? 300 : 60000;
    const P::TimedRun run = P::runWithTimeLimit(request({"-platform", "xcb"}), limitMs);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.output, c.output);
    if (c.end == P::TimedRun::End::TimedOut) {
        // Killed and reaped before the call returned: it never got to write its record.
        EXPECT_FALSE(fs::exists(m_record));
    } else {
        EXPECT_EQ(readFile(m_record), expectedRecord("", {"-platform", "xcb"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimedLaunch,
    ::testing::Values(
        TimedCase{"Answers", "OSA_RECORDING_EXIT_CODE", "0", P::TimedRun::End::Exited, 0, 0, "{\"level\":4}\n"},
        TimedCase{"ExitsNonZero", "OSA_RECORDING_EXIT_CODE", "3", P::TimedRun::End::Exited, 3, 0, "{\"level\":4}\n"},
        TimedCase{"KilledBySignal", "OSA_RECORDING_RAISE", "1", P::TimedRun::End::Signalled, 0, SIGTERM, "{\"level\":4}\n"},
        TimedCase{"PastTheLimit", "OSA_RECORDING_DELAY_MS", "60000", P::TimedRun::End::TimedOut, 0, 0, ""}),
    [](const ::testing::TestParamInfo<TimedCase>& info) { return std::string(info.param.name); });

// Running, and not a zombie: an orphan that was killed may wait for a reaper that never comes.
bool runs(long pid)
{
    // A process that is gone has no such file, so the read fails and the answer is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    // The line reads like "812 (sleep) S 1 ...". The name may itself contain spaces or brackets,
    // so the last closing bracket is searched for, and the state letter stands two places after
    // it.
    const char state = line.at(line.rfind(')') + 2);
    return state != 'Z' && state != 'X';
}

// A child that answers and exits but leaves a descendant holding its output: the run ends with the
// child, not at the time limit, and the descendant is ended with it.
TEST_F(Launch, TimedRunEndsWithTheChildAndTakesItsDescendants)
{
    P::LaunchRequest r;
    r.program = "/bin/sh";
    // The background sleep inherits the shell's output and would keep it open for 120 seconds,
    // twice the limit below. A run that waited for the output to close would thus report TimedOut.
    // The echo passes on the sleeper's process id.
    r.arguments = {"-c", "sleep 120 & echo \"$!\"; exit 0"};
    r.directory = m_workDir.native();
    const P::TimedRun run = P::runWithTimeLimit(r, 60000);
    EXPECT_EQ(run.end, P::TimedRun::End::Exited);
    EXPECT_EQ(run.exitCode, 0u);
    // atol stops at the line break and gives 0 for empty output, which the next check rejects
    // before the number is used as a process id.
    const long descendant = std::atol(run.output.c_str());
    ASSERT_GT(descendant, 0) << run.output;
    // The descendant may take a moment to disappear after the run returns, so it is polled for up
    // to 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && runs(descendant); ++i)
        ::usleep(10 * 1000);
    EXPECT_FALSE(runs(descendant));
}

TEST_F(Launch, TimedStartFailureGivesItsErrno)
{
    auto missing = request({});
    missing.program = (m_root / "OpenglProbe.exe").native();
    const P::TimedRun run = P::runWithTimeLimit(missing, 300);
    // A start that failed has its own end value, so it can't be mistaken for a child that exited
    // or ran past the limit.
    EXPECT_EQ(run.end, P::TimedRun::End::NotStarted);
    EXPECT_EQ(run.errorCode, static_cast<unsigned long>(ENOENT));
}
