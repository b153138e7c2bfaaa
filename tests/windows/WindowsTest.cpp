/*
 * Checks the Windows platform layer and the switcher program against real files and real child
 * processes, with GoogleTest. The first tests call the layer directly: replacing files, hashing,
 * finding a loaded module, starting a child and waiting for it. The later ones run a copy of
 * OpenglSwitcher.exe in a fresh temporary folder, often while a second process keeps opengl32.dll
 * loaded, and judge it by exit code, log, journal and the files left. Copies of one test DLL carry
 * different trailers, which show which copy ended under which name. Children inherit this
 * process's environment, so variables are set before a start and cleared afterwards.
 */
#include "platform/PlatformWin32.h"
#include "platform/RegularFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

namespace fs = std::filesystem;
namespace P = Zephra::App::Platform;

namespace {

// The helper programs and the test DLL are looked up beside the test binary, so the tests do not
// depend on the working directory they are started in.
fs::path ownDirectory()
{
    wchar_t buffer[4096];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    return fs::path(std::wstring(buffer, length)).parent_path();
}

// The process id keeps parallel test processes apart and the counter keeps calls within one
// process apart, as in "osa-replace-1234-1" and then "osa-lookup-1234-2". Remains of an earlier
// run that had the same process id are removed first, so the folder starts empty.
fs::path makeTempDir(const std::wstring& label)
{
    static int counter = 0;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const fs::path dir = fs::path(base) / (L"osa-" + label + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives an empty string, the same as an empty file. pendingReplace()
// and recordLines() build on that for a missing journal or record; trailerOf() has to ask for
// existence first.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wine ends a waited-for child's hold on its working directory a moment after the wait returns.
void removeTree(const fs::path& dir)
{
    // At most 100 tries with 20 ms between them, so about two seconds of waiting. Running out of
    // tries marks the test as failed but does not throw, so a teardown that calls this still ends
    // normally.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code error;
        fs::remove_all(dir, error);
        if (!error)
            return;
        Sleep(20);
    }
    ADD_FAILURE() << "cannot remove " << dir.string();
}

// The temporary stream is closed at the end of the statement, so the content is written out and
// the handle is gone before the caller renames, loads or hashes the file. Existing content is
// replaced.
void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

fs::path testModule()
{
    return ownDirectory() / L"osa_test_module.dll";
}

// A copy of the test DLL with a trailer after its image, so that copies can be told apart by content.
void placeModule(const fs::path& path, const std::string& trailer)
{
    // The loader goes by the sizes in the image's headers, so bytes after the image do not stop
    // the copy from loading. They do change its digest, which the tests for trusted digests depend
    // on.
    writeFile(path, readFile(testModule()) + trailer);
}

// The size comparison has to come first: with a text shorter than the tail the unsigned
// subtraction would wrap around.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The application directory as Qt spells it: "/" separators.
std::wstring slashForm(const fs::path& path)
{
    std::wstring text = path.wstring();
    for (auto& c : text)
        if (c == L'\\')
            c = L'/';
    return text;
}

// make_preferred() changes the path it is called on, hence the copy. On Windows it turns "/" into
// "\".
std::wstring nativeForm(const fs::path& path)
{
    return fs::path(path).make_preferred().wstring();
}

// Changes this process's own environment, which children started afterwards inherit. It is how the
// tests steer the child programs, and a value left set would reach the children of later tests
// too.
void setEnv(const wchar_t* name, const std::wstring& value)
{
    SetEnvironmentVariableW(name, value.c_str());
}

// A null value removes the variable, which is different from setting it to an empty text.
void clearEnv(const wchar_t* name)
{
    SetEnvironmentVariableW(name, nullptr);
}

} // namespace

// The two ways new content takes a name: a draft the caller wrote beside it (a download), and
// content the layer writes itself (the library's cache files).
struct WinReplaceCase
{
    const char* name;
    bool byDraft;
    // GoogleTest finds this by its name and prints the row's name in its messages instead of the
    // raw bytes of the struct.
    friend void PrintTo(const WinReplaceCase& row, std::ostream* out) { *out << row.name; }
};

// Gives both ways of writing one signature, so that the same test body runs over each of them.
class WinReplace : public ::testing::TestWithParam<WinReplaceCase>
{
protected:
    bool put(const fs::path& target, const std::string& content, std::string& error)
    {
        if (!GetParam().byDraft)
            return P::replaceFile(nativeForm(target), content, true, nullptr, &error);
        // The draft lies in the target's own folder, since putDraftInPlace() gets only its file
        // name. The counter gives each put a new one: the third put of "devices.txt" goes through
        // ".devices.txt.part-3".
        const std::wstring draft = L"." + target.filename().wstring() + L".part-" + std::to_wstring(++m_drafts);
        writeFile(target.parent_path() / draft, content);
        return P::putDraftInPlace(nativeForm(target), draft, &error);
    }

private:
    int m_drafts = 0;
};

// A reader that looks at the name the whole time new content is put over it, again and again,
// always finds a file there: the replace is one step, never a removal and then a rename.
TEST_P(WinReplace, AReaderNeverFindsTheNameMissing)
{
    const fs::path dir = makeTempDir(L"replace");
    const fs::path target = dir / L"devices.txt";
    writeFile(target, "round 0");
    // These three are shared between the reader thread and the test thread, so they are atomic.
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::atomic<int> looks{0};
    // The reader polls without a pause to have the best chance of hitting a gap between two steps.
    // It counts its looks so that the test can tell a quiet result from a reader that never ran.
    std::thread reader([&] {
        while (!done) {
            if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
                ++missing;
            ++looks;
        }
    });
    for (int round = 1; round <= 300; ++round) {
        std::string error;
        // A failure leaves the loop with break and not with an ASSERT: an ASSERT would return from
        // the test while the reader is still joinable, and destroying a joinable std::thread ends
        // the whole process.
        if (!put(target, "round " + std::to_string(round), error)) {
            ADD_FAILURE() << "round " << round << ": " << error;
            break;
        }
    }
    // Must come before the join, because the reader's loop ends on nothing else.
    done = true;
    reader.join();
    EXPECT_EQ(missing.load(), 0) << "in " << looks.load() << " looks";
    // Without a single look, the zero count of missing names above would prove nothing.
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(readFile(target), "round 300");
    std::vector<std::wstring> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().wstring());
    // The target has to be the only file left, so none of the 300 drafts, nor a helper file of the
    // layer, may stay behind.
    EXPECT_EQ(left, std::vector<std::wstring>{L"devices.txt"});
    removeTree(dir);
}

// The row's name becomes the end of the test's name, as in
// "Writers/WinReplace.AReaderNeverFindsTheNameMissing/DraftBeside". GoogleTest wants these names
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Writers, WinReplace, ::testing::Values(WinReplaceCase{"DraftBeside", true}, WinReplaceCase{"Content", false}),
                         [](const ::testing::TestParamInfo<WinReplaceCase>& info) { return std::string(info.param.name); });

// A draft that cannot be put in place leaves the old file as it was, under its name.
struct WinFailedPutCase
{
    const char* name;
    // When false, no draft is written at all and the put has nothing to rename.
    bool draftExists;
    bool draftHeldOpen;  // by another handle that shares neither writing nor deleting
    friend void PrintTo(const WinFailedPutCase& row, std::ostream* out) { *out << row.name; }
};

class WinFailedPut : public ::testing::TestWithParam<WinFailedPutCase>
{
};

TEST_P(WinFailedPut, LeavesTheOldFileInPlace)
{
    const fs::path dir = makeTempDir(L"failed-put");
    const fs::path target = dir / L"opengl32software_win64.zip";
    const fs::path draft = dir / L".opengl32software_win64.zip.part-1";
    writeFile(target, "old");
    if (GetParam().draftExists)
        writeFile(draft, "new");
    // Sharing only reading makes Windows refuse a rename of the draft, as a rename needs delete
    // access. In the row without a draft nothing is opened and the holder stays invalid.
    P::Handle holder(GetParam().draftHeldOpen ? CreateFileW(draft.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                                              : INVALID_HANDLE_VALUE);
    // Checks the setup itself: had the open failed, the put would succeed and the test would blame
    // the wrong thing.
    ASSERT_EQ(holder.valid(), GetParam().draftHeldOpen);
    std::string error;
    EXPECT_FALSE(P::putDraftInPlace(nativeForm(target), draft.filename().wstring(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(target), "old");
    // The handle does not share deletion, so the folder could not be removed while it is open.
    holder.reset();
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Drafts, WinFailedPut,
                         ::testing::Values(WinFailedPutCase{"Missing", false, false}, WinFailedPutCase{"HeldByAnother", true, true}),
                         [](const ::testing::TestParamInfo<WinFailedPutCase>& info) { return std::string(info.param.name); });

// A file that cannot be hashed, be it missing or a folder, gives an empty text. An empty file is
// no such failure and has a digest of its own, so callers can tell the two apart.
TEST(WinDigest, BCryptGivesKnownDigests)
{
    const fs::path dir = makeTempDir(L"digest");
    writeFile(dir / L"abc", "abc");
    writeFile(dir / L"empty", "");
    EXPECT_EQ(P::sha256HexOfFile((dir / L"abc").wstring()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(P::sha256HexOfFile((dir / L"empty").wstring()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(P::sha256HexOfFile((dir / L"missing").wstring()), "");
    EXPECT_EQ(P::sha256HexOfFile(dir.wstring()), "");
    // The four characters take one, two, three and four bytes in UTF-8, and the last one is a
    // surrogate pair in Windows' 16-bit wchar_t, so each length of encoding goes through both
    // conversions.
    EXPECT_EQ(P::fromUtf8(P::toUtf8(L"a\u00e9\u4e2d\U0001F600")), L"a\u00e9\u4e2d\U0001F600");
    fs::remove_all(dir);
}

struct LookupCase
{
    const char* name;
    // A function and not a finished path, because the rows are built when the tests are
    // registered, before SetUpTestSuite() has made the folders.
    std::wstring (*path)(const fs::path& app, const fs::path& other);
    bool loaded;
};

// The module is loaded once for the whole suite and the cases only ask about it, so they can run
// in any order. The folders and the module handle are static for that reason.
class WinModuleLookup : public ::testing::TestWithParam<LookupCase>
{
public:
    static void SetUpTestSuite()
    {
        s_root = makeTempDir(L"lookup");
        s_app = s_root / L"app dir";
        s_other = s_root / L"other";
        fs::create_directories(s_app);
        fs::create_directories(s_other);
        // Three copies of the same DLL, of which only this first one gets loaded. The second has
        // another name in the same folder and the third has the same name in another folder, so a
        // lookup by bare name or by folder alone would give a wrong answer.
        fs::copy_file(testModule(), s_app / L"opengl32.dll");
        fs::copy_file(testModule(), s_app / L"opengl32software.dll");
        fs::copy_file(testModule(), s_other / L"opengl32.dll");
        // The result is not checked here; the test body asserts it before it uses the module.
        s_module = LoadLibraryW(nativeForm(s_app / L"opengl32.dll").c_str());
    }
    static void TearDownTestSuite()
    {
        // A loaded DLL cannot be deleted, so it has to be unloaded before its folder is removed.
        if (s_module)
            FreeLibrary(s_module);
        fs::remove_all(s_root);
    }

    static inline fs::path s_root, s_app, s_other;
    static inline HMODULE s_module = nullptr;
};

TEST_P(WinModuleLookup, FindsOnlyTheModuleLoadedFromThatPath)
{
    ASSERT_NE(s_module, nullptr) << GetLastError();
    // Our export, so that Wine's own opengl32 cannot stand in for the file loaded by path.
    using Marker = int (*)();
    // The cast goes through void* because compilers warn about a direct cast between unrelated
    // function pointer types.
    const auto marker = reinterpret_cast<Marker>(reinterpret_cast<void*>(GetProcAddress(s_module, "osaTestModuleMarker")));
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker(), 4242);
    EXPECT_EQ(P::isModuleLoaded(GetParam().path(s_app, s_other)), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinModuleLookup,
    ::testing::Values(
        LookupCase{"NativePath", [](const fs::path& a, const fs::path&) { return nativeForm(a / L"opengl32.dll"); }, true},
        LookupCase{"OtherCase",
                   [](const fs::path& a, const fs::path&) {
                       std::wstring text = nativeForm(a / L"opengl32.dll");
                       // Changes the text in place and takes a count of characters, so the
                       // terminator is left alone. Windows paths ignore case, and the lookup is
                       // expected to do so too.
                       CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
                       return text;
                   },
                   true},
        LookupCase{"PresentButNotLoaded", [](const fs::path& a, const fs::path&) { return nativeForm(a / L"opengl32software.dll"); }, false},
        LookupCase{"SameNameElsewhere", [](const fs::path&, const fs::path& o) { return nativeForm(o / L"opengl32.dll"); }, false},
        LookupCase{"Missing", [](const fs::path& a, const fs::path&) { return nativeForm(a / L"nothing.dll"); }, false},
        LookupCase{"Empty", [](const fs::path&, const fs::path&) { return std::wstring(); }, false}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// Wine also answers for the file's new name (it matches loaded files by identity too), so only
// the name the loader recorded is checked here.
TEST(WinModuleLookupAfterRename, LoaderKeepsTheNameTheModuleWasLoadedUnder)
{
    const fs::path dir = makeTempDir(L"renamed");
    fs::copy_file(testModule(), dir / L"opengl32.dll");
    const HMODULE module = LoadLibraryW(nativeForm(dir / L"opengl32.dll").c_str());
    ASSERT_NE(module, nullptr);
    // Windows lets a loaded DLL be renamed although it cannot be deleted, and the switcher depends
    // on this. The flags are 0, so the call neither replaces an existing file nor falls back to
    // copying.
    ASSERT_TRUE(MoveFileExW(nativeForm(dir / L"opengl32.dll").c_str(), nativeForm(dir / L"opengl32software.dll").c_str(), 0));
    EXPECT_TRUE(P::isModuleLoaded(nativeForm(dir / L"opengl32.dll")));
    // Unloaded first, since the folder cannot be removed while the file in it is loaded.
    FreeLibrary(module);
    fs::remove_all(dir);
}

// Sets up a child that writes down how it was started. It is copied under the name
// OpenglSwitcher.exe into a folder with a space in its name, so quoting mistakes in a program path
// or a directory show up.
class WinLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = makeTempDir(L"launch");
        m_app = m_root / L"app dir";
        fs::create_directories(m_app);
        fs::copy_file(ownDirectory() / L"osa_recording_child.exe", m_app / L"OpenglSwitcher.exe");
        m_record = m_root / L"record.txt";
        // The child inherits this path and the tests read the record back from there. It lies
        // outside the application folder.
        setEnv(L"OSA_RECORDING_OUTPUT", m_record.wstring());
    }
    void TearDown() override
    {
        // These are cleared after each test, whether the test set them or not, so an early return
        // from a test body cannot leak a delay or an exit code into the next child.
        clearEnv(L"OSA_RECORDING_OUTPUT");
        clearEnv(L"OSA_RECORDING_DELAY_MS");
        clearEnv(L"OSA_RECORDING_EXIT_CODE");
        clearEnv(L"OSA_RECORDING_STDOUT");
        removeTree(m_root);
    }

    // The program is given with backslashes and the directory with forward slashes, which is the
    // mix the layer has to cope with.
    P::LaunchRequest request(const std::wstring& parameters) const
    {
        P::LaunchRequest r;
        r.program = nativeForm(m_app / L"OpenglSwitcher.exe");
        r.parameters = parameters;
        r.directory = slashForm(m_app);
        return r;
    }

    // Gives one entry for each line of the record, and none at all if the child wrote no record,
    // so a child that failed shows as a wrong line count.
    std::vector<std::string> recordLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(m_record));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path m_root, m_app, m_record;
};

TEST_F(WinLaunch, ChildSeesTheCommandLineTheLibraryMeansAndWaitReturnsAfterExit)
{
    // Keeps the child alive for a while, so the wait meets a running process and not one that has
    // already ended.
    setEnv(L"OSA_RECORDING_DELAY_MS", L"300");
    // Nothing is created at this path. It is only passed on as text, with a space in it to show
    // that the quotes keep it in one argument.
    const std::wstring module = nativeForm(m_root / L"my downloads" / L"opengl32software_win64.dll");
    // Mixes both separators on purpose. The child must receive the text unchanged, not in a tidied
    // form.
    const std::wstring bad = slashForm(m_app) + L"\\opengl32.dll";
    const auto started = P::startProcess(request(L"--downloaded_module \"" + module + L"\" --switch --bad_dll \"" + bad + L"\""));
    ASSERT_TRUE(started.started) << started.errorCode;
    ASSERT_NE(started.process, 0);
    // Waits and also closes the handle, so started.process must not be used after this line.
    EXPECT_TRUE(P::waitForExitAndClose(started.process).succeeded());
    const auto lines = recordLines();
    // Three lines describe the start itself and the rest list the arguments, one to a line: 3 + 5
    // = 8 here, 3 + 1 = 4 for a bare "--switch" and 3 + 2 = 5 for "-platform windows".
    ASSERT_EQ(lines.size(), 8u) << readFile(m_record);
    // The directory was given with forward slashes, but the child sees it in Windows' own form.
    EXPECT_EQ(lines[0], "cwd=" + P::toUtf8(nativeForm(m_app)));
    EXPECT_TRUE(endsWith(lines[2], "OpenglSwitcher.exe")) << lines[2];
    EXPECT_EQ(lines[3], "arg=--downloaded_module");
    EXPECT_EQ(lines[4], "arg=" + P::toUtf8(module));
    EXPECT_EQ(lines[5], "arg=--switch");
    EXPECT_EQ(lines[6], "arg=--bad_dll");
    EXPECT_EQ(lines[7], "arg=" + P::toUtf8(bad));
}

struct WinEndCase
{
    const char* name;
    bool elevated;
    // Kept as text because it goes into an environment variable; the test turns it into a number
    // for the comparison.
    const wchar_t* exitCode;
};

// The launch fixture brings the folders and the child, and WithParamInterface adds GetParam() to a
// fixture that is not itself a parameterized one.
class WinLaunchEnd : public WinLaunch, public ::testing::WithParamInterface<WinEndCase>
{
};

TEST_P(WinLaunchEnd, TheWaitGivesTheExitCode)
{
    setEnv(L"OSA_RECORDING_EXIT_CODE", GetParam().exitCode);
    auto r = request(L"--switch");
    r.elevated = GetParam().elevated;
    const auto started = P::startProcess(r);
    ASSERT_TRUE(started.started) << started.errorCode;
    const P::WaitResult waited = P::waitForExitAndClose(started.process);
    // Ending with a non-zero code still counts as an ordinary end: ended is set, signalled is not,
    // and the code comes through as it is.
    EXPECT_TRUE(waited.ended);
    EXPECT_FALSE(waited.signalled);
    EXPECT_EQ(waited.exitCode, std::wcstoul(GetParam().exitCode, nullptr, 10));
    const auto lines = recordLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "arg=--switch");
}

INSTANTIATE_TEST_SUITE_P(Cases, WinLaunchEnd,
                         ::testing::Values(WinEndCase{"DefaultVerbExitZero", false, L"0"}, WinEndCase{"DefaultVerbExitNonZero", false, L"7"},
                                           WinEndCase{"RunasExitNonZero", true, L"3"}),
                         [](const ::testing::TestParamInfo<WinEndCase>& info) { return std::string(info.param.name); });

// One timed run: what the child is told to do, and what the run has to report about it.
struct WinTimedCase
{
    const char* name;
    const wchar_t* delayMs;
    const wchar_t* exitCode;
    // Also chooses the time limit in the test, so a row that expects TimedOut needs a delay well
    // above 500 ms.
    P::TimedRun::End end;
    unsigned long expectedExitCode;
    std::string output;
};

class WinTimedLaunch : public WinLaunch, public ::testing::WithParamInterface<WinTimedCase>
{
};

TEST_P(WinTimedLaunch, EndOutputAndExitCodeAreReported)
{
    const WinTimedCase& c = GetParam();
    setEnv(L"OSA_RECORDING_STDOUT", L"{\"level\":4}");
    setEnv(L"OSA_RECORDING_DELAY_MS", c.delayMs);
    setEnv(L"OSA_RECORDING_EXIT_CODE", c.exitCode);
    // The row that must time out pairs a limit of 500 ms with a child delayed by 60000 ms. The
    // other rows get a generous minute, so that a slow machine does not turn an answer into a
    // timeout.
    const unsigned long limitMs = c.end == P::TimedRun::End::TimedOut ? 500 : 60000;
    const P::TimedRun run = P::runWithTimeLimit(request(L"-platform windows"), limitMs);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.exitCode, c.expectedExitCode);
    EXPECT_EQ(run.output, c.output);
    // After a timeout the record is not looked at, because nothing promises that the child got as
    // far as writing it.
    if (c.end != P::TimedRun::End::TimedOut) {
        const auto lines = recordLines();
        ASSERT_EQ(lines.size(), 5u) << readFile(m_record);
        EXPECT_EQ(lines[3], "arg=-platform");
        EXPECT_EQ(lines[4], "arg=windows");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinTimedLaunch,
    ::testing::Values(WinTimedCase{"Answers", L"0", L"0", P::TimedRun::End::Exited, 0, "{\"level\":4}"},
                      WinTimedCase{"ExitsNonZero", L"0", L"3", P::TimedRun::End::Exited, 3, "{\"level\":4}"},
                      WinTimedCase{"PastTheLimit", L"60000", L"0", P::TimedRun::End::TimedOut, 0, ""}),
    [](const ::testing::TestParamInfo<WinTimedCase>& info) { return std::string(info.param.name); });

// An answer followed by more output than the pipe holds: the child is not left blocked in its write
// until the time limit, and what is kept of its output starts with the answer.
TEST_F(WinLaunch, TimedRunDrainsTheOutputWhileTheChildRuns)
{
    setEnv(L"OSA_RECORDING_STDOUT", L"{\"level\":4}");
    // 102400 bytes are more than the 64 * 1024 = 65536 bytes that the run is expected to keep, so
    // the surplus has to be read and dropped for the child to finish.
    setEnv(L"OSA_RECORDING_PADDING_BYTES", L"102400");
    const P::TimedRun run = P::runWithTimeLimit(request(L"-platform windows"), 60000);
    // TearDown() does not clear this variable, so it is done here, ahead of the checks.
    clearEnv(L"OSA_RECORDING_PADDING_BYTES");
    EXPECT_EQ(run.end, P::TimedRun::End::Exited);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output.size(), 64u * 1024u);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(run.output.rfind("{\"level\":4}", 0), 0u);
}

TEST_F(WinLaunch, TimedRunOfAMissingProgramIsAStartFailure)
{
    auto r = request(L"");
    // Only the program is changed. The directory in the request still exists, so the error can
    // only be about the missing program.
    r.program = nativeForm(m_root / L"OpenglProbe.exe");
    const P::TimedRun run = P::runWithTimeLimit(r, 500);
    EXPECT_EQ(run.end, P::TimedRun::End::NotStarted);
    EXPECT_EQ(run.errorCode, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST_F(WinLaunch, MissingProgramIsAStartFailureWithItsErrorCode)
{
    auto r = request(L"--switch");
    r.program = nativeForm(m_root / L"OpenglSwitcher.exe");
    const auto result = P::startProcess(r);
    EXPECT_FALSE(result.started);
    // Windows gives ERROR_FILE_NOT_FOUND; Wine's failed attempt at its error box leaves ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_TRUE(result.errorCode == ERROR_FILE_NOT_FOUND || result.errorCode == ERROR_INVALID_WINDOW_HANDLE) << result.errorCode;
    // A failed start hands out no handle, and waiting on that 0 must report "not ended" instead of
    // waiting for something.
    EXPECT_EQ(result.process, 0);
    EXPECT_FALSE(P::waitForExitAndClose(0).ended);
}

TEST(WinLaunchRecord, FilledFieldByField)
{
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "runas" : "default verb");
        P::LaunchRequest r;
        r.program = L"C:\\Program Files\\Host\\OpenglSwitcher.exe";
        r.parameters = L"--switch --bad_dll \"C:/Program Files/Host\\opengl32.dll\"";
        r.directory = L"C:/Program Files/Host";
        r.elevated = elevated;
        SHELLEXECUTEINFOW record;
        // Fills the record with a pattern first, so a field that fillLaunchRecord() forgets to set
        // keeps bytes that fail the comparison below. A record that started out as zeros would
        // hide such a gap.
        memset(&record, 0xAB, sizeof record);
        P::fillLaunchRecord(r, record);
        EXPECT_EQ(record.cbSize, sizeof(SHELLEXECUTEINFOW));
        // This flag makes ShellExecuteExW hand back the process handle, without which there would
        // be nothing to wait on.
        EXPECT_EQ(record.fMask, static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS));
        EXPECT_EQ(record.hwnd, nullptr);
        if (elevated)
            EXPECT_EQ(std::wstring(record.lpVerb), L"runas");
        else
            EXPECT_EQ(record.lpVerb, nullptr);
        EXPECT_EQ(std::wstring(record.lpFile), r.program);
        EXPECT_EQ(std::wstring(record.lpParameters), r.parameters);
        // The forward slashes have to arrive as they were given; the record is not the place where
        // the directory is converted.
        EXPECT_EQ(std::wstring(record.lpDirectory), L"C:/Program Files/Host");
        EXPECT_EQ(record.nShow, SW_SHOW);
        EXPECT_EQ(record.hInstApp, nullptr);
        EXPECT_EQ(record.lpIDList, nullptr);
        EXPECT_EQ(record.lpClass, nullptr);
        EXPECT_EQ(record.hkeyClass, nullptr);
        EXPECT_EQ(record.dwHotKey, 0u);
        EXPECT_EQ(record.hIcon, nullptr);
        EXPECT_EQ(record.hProcess, nullptr);
    }
}

// The real switcher program in a directory where another process holds "opengl32.dll" loaded.
class WinSwitcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = makeTempDir(L"switcher");
        m_app = m_root / L"app dir";
        m_other = m_root / L"other";
        m_downloads = m_root / L"my downloads";
        for (const auto& dir : {m_app, m_other, m_downloads})
            fs::create_directories(dir);
        fs::copy_file(ownDirectory() / L"OpenglSwitcher.exe", m_app / L"OpenglSwitcher.exe");
    }
    void TearDown() override
    {
        // The holder has to let go of the DLL first, or the folder could not be removed.
        release();
        clearEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256");
        removeTree(m_root);
    }

    // The program moves files between three names in its folder: this one is what the host loads,
    // parked() is the module switched off for later use, and aside() is a replaced module that
    // could not be deleted because it was still loaded.
    fs::path active() const { return m_app / L"opengl32.dll"; }
    fs::path parked() const { return m_app / L"opengl32software.dll"; }
    fs::path aside() const { return m_app / L"opengl32.dll.old-1"; }
    // "--bad_dll" as the library builds it: the directory in "/" form, a backslash, the name.
    std::wstring badDllArgument() const { return L" --bad_dll \"" + slashForm(m_app) + L"\\opengl32.dll\""; }

    // Starts a second process that loads the module and keeps it until the stop file appears; a
    // ready file tells when it is loaded. There must be no earlier holder still running, since
    // m_holder is overwritten: call release() first.
    void hold(const fs::path& module)
    {
        const std::wstring ready = (m_root / L"holder.ready").wstring();
        // Files from an earlier hold must go first. An old ready file would end the wait below too
        // soon, and an old stop file would send the new holder home at once.
        fs::remove(m_root / L"holder.ready");
        fs::remove(m_root / L"holder.stop");
        // The module, the ready file and the stop file, each in quotes because the folder names
        // contain spaces. The string is not const because CreateProcessW may write into the
        // command line it is given.
        std::wstring commandLine = L"\"" + (ownDirectory() / L"osa_module_holder.exe").wstring() + L"\" \"" + nativeForm(module) + L"\" \"" + ready
            + L"\" \"" + (m_root / L"holder.stop").wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // Under load a fresh Wine prefix now and then refuses a start for a moment; a few tries
        // tell that apart from a holder that cannot start at all.
        bool started = false;
        DWORD error = 0;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
            if (!started) {
                // Read straight after the failed call, before Sleep or another call can change it.
                error = GetLastError();
                Sleep(200);
            }
        }
        ASSERT_TRUE(started) << "the module holder did not start: error " << error;
        // The thread handle is not needed. The process handle is kept in m_holder, and release()
        // closes it.
        CloseHandle(info.hThread);
        m_holder = info.hProcess;
        // Waits up to 300 * 50 ms = 15 seconds for the ready file, and looks each time whether the
        // holder still runs, so that one which failed to load the module is reported at once and
        // not after the full wait.
        for (int i = 0; i < 300 && !fs::exists(ready); ++i) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(m_holder, &code);
            ASSERT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "holder ended early";
            Sleep(50);
        }
        ASSERT_TRUE(fs::exists(ready));
        // Windows' rules for a loaded module are in force: it can be neither deleted nor replaced.
        ASSERT_FALSE(DeleteFileW(nativeForm(module).c_str()));
        ASSERT_FALSE(CopyFileW(testModule().wstring().c_str(), nativeForm(module).c_str(), FALSE));
    }

    // Does nothing without a holder, so it may be called more than once, as when a test releases
    // the module itself and TearDown() does so again.
    void release()
    {
        if (!m_holder)
            return;
        writeFile(m_root / L"holder.stop", "");
        // The file stays locked until the process is gone, so deleting or replacing it makes sense
        // only after this wait, which gives up after 30 seconds.
        WaitForSingleObject(m_holder, 30000);
        CloseHandle(m_holder);
        m_holder = nullptr;
    }

    // Started the way the library starts it, so the parameters go through Windows' own parsing.
    int runSwitcher(const std::wstring& parameters) { return runSwitcherAt(m_app / L"OpenglSwitcher.exe", m_app, parameters); }

    // Returns the program's exit code, or -1 if it could not be started. The working folder is
    // separate from the program's folder so that tests can make the two differ.
    int runSwitcherAt(const fs::path& program, const fs::path& workingFolder, const std::wstring& parameters)
    {
        P::LaunchRequest r;
        r.program = nativeForm(program);
        r.parameters = parameters;
        r.directory = slashForm(workingFolder);
        const auto started = P::startProcess(r);
        if (!started.started)
            return -1;
        // The layer hands the process over as an integer. This method now owns the handle and
        // closes it below.
        const HANDLE process = reinterpret_cast<HANDLE>(started.process);
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return static_cast<int>(code);
    }

    // Tells copies apart by what follows the image: with an image of 1000 bytes, a file of 1003
    // bytes ending in "bad" gives "bad". The bare DLL gives an empty text, and a file shorter than
    // the image cannot be one of the copies.
    std::string trailerOf(const fs::path& path) const
    {
        if (!fs::exists(path))
            return "<absent>";
        const std::string content = readFile(path);
        const std::size_t image = fs::file_size(testModule());
        return content.size() >= image ? content.substr(image) : "<not ours>";
    }

    fs::path m_root, m_app, m_other, m_downloads;
    HANDLE m_holder = nullptr;
};

TEST_F(WinSwitcher, SwitchParksTheLoadedModule)
{
    placeModule(active(), "active");
    placeModule(parked(), "older");
    hold(active());
    // The loaded module takes the parked name by a rename, which Windows allows while it is
    // loaded. The "older" module that was parked there is given up.
    EXPECT_EQ(runSwitcher(L"--switch"), 0);
    EXPECT_EQ(trailerOf(active()), "<absent>");
    EXPECT_EQ(trailerOf(parked()), "active");
    release();
    // With nothing active, the same option works the other way round and brings the parked module
    // back.
    EXPECT_EQ(runSwitcher(L"--switch"), 0);
    EXPECT_EQ(trailerOf(active()), "active");
    EXPECT_EQ(trailerOf(parked()), "<absent>");
}

TEST_F(WinSwitcher, BadDllReplacedByTheParkedModuleAndLeftoverRemovedLater)
{
    placeModule(active(), "bad");
    placeModule(parked(), "parked");
    hold(active());
    EXPECT_EQ(runSwitcher(L"--switch" + badDllArgument()), 0);
    EXPECT_EQ(trailerOf(active()), "parked");
    EXPECT_EQ(trailerOf(parked()), "<absent>");
    // Still loaded by the holder, so it could only be renamed.
    EXPECT_EQ(trailerOf(aside()), "bad");
    release();
    // Now that the file is free this run deletes it, and being an ordinary switch it also parks
    // the active module. That is why "parked" is back under the parked name below.
    EXPECT_EQ(runSwitcher(L"--switch"), 0);
    EXPECT_EQ(trailerOf(aside()), "<absent>");
    EXPECT_EQ(trailerOf(parked()), "parked");
}

TEST_F(WinSwitcher, BadDllMovedAsideWithoutParkedModule)
{
    placeModule(active(), "bad");
    hold(active());
    EXPECT_EQ(runSwitcher(L"--switch" + badDllArgument()), 0);
    EXPECT_EQ(trailerOf(active()), "<absent>");
    EXPECT_EQ(trailerOf(aside()), "bad");
    release();
    // There is neither an active nor a parked module to switch here. The run still succeeds and
    // clears the leftover.
    EXPECT_EQ(runSwitcher(L"--switch"), 0);
    EXPECT_EQ(trailerOf(aside()), "<absent>");
    EXPECT_EQ(trailerOf(active()), "<absent>");
}

TEST_F(WinSwitcher, DownloadedModuleVerifiedAndPutInPlaceOfTheLoadedBadOne)
{
    const fs::path module = m_downloads / L"opengl32software_win64.dll";
    placeModule(module, "fresh");
    // The variable takes several digests with semicolons between them. The module's own digest
    // stands second, so the program has to look beyond the first entry.
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8("0000000000000000000000000000000000000000000000000000000000000000;" + P::sha256HexOfFile(module.wstring())));
    placeModule(active(), "bad");
    hold(active());
    EXPECT_EQ(runSwitcher(L"--downloaded_module \"" + nativeForm(module) + L"\" --switch" + badDllArgument()), 0);
    EXPECT_EQ(trailerOf(active()), "fresh");
    EXPECT_EQ(trailerOf(aside()), "bad");
    // A module that was put in place does not stay behind in the download folder.
    EXPECT_FALSE(fs::exists(module));
    release();
    EXPECT_EQ(runSwitcher(L"--switch"), 0);
    EXPECT_EQ(trailerOf(aside()), "<absent>");
    EXPECT_EQ(trailerOf(parked()), "fresh");
}

TEST_F(WinSwitcher, UntrustedModuleAndOutsideTargetAreRefusedAndChangeNothing)
{
    const fs::path module = m_downloads / L"opengl32software_win64.dll";
    placeModule(module, "tampered");
    // Trusts the digest of the bare DLL. The module is the same image with "tampered" after it, so
    // its digest differs although it would load just as well.
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(testModule().wstring())));
    placeModule(active(), "active");
    placeModule(m_other / L"opengl32.dll", "someone else's");
    hold(active());
    // 6 is the answer for a module whose digest is not in the list.
    EXPECT_EQ(runSwitcher(L"--downloaded_module \"" + nativeForm(module) + L"\" --switch" + badDllArgument()), 6);
    // 4 is the answer for a "--bad_dll" that is not the program's own opengl32.dll: first a file
    // of the right name in another folder, then another name in the right folder.
    EXPECT_EQ(runSwitcher(L"--switch --bad_dll \"" + nativeForm(m_other / L"opengl32.dll") + L"\""), 4);
    EXPECT_EQ(runSwitcher(L"--switch --bad_dll \"" + slashForm(m_app) + L"\\opengl32software.dll\""), 4);
    EXPECT_EQ(trailerOf(active()), "active");
    EXPECT_EQ(trailerOf(m_other / L"opengl32.dll"), "someone else's");
    EXPECT_TRUE(fs::exists(module));
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(m_app))
        names.push_back(entry.path().filename().wstring());
    // Directory listings come in no fixed order. Comparing the whole list also shows that no copy,
    // journal or file moved aside was left by the three refused runs.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"OpenglSwitcher.exe", L"OpenglSwitcher.log", L"opengl32.dll"}));
}

namespace {

// What the Wine stop sweep met, printed once at the end for the record.
struct WineSweepFigures
{
    int points = 0, oldFound = 0, newFound = 0, journaledFound = 0, finished = 0, putBack = 0, failedRenamesUndone = 0;
};
// Shared by the sweep tests, which add to it, and the environment below, which prints it after the
// last test.
WineSweepFigures g_wineFigures;

// An environment's TearDown() runs once after all the tests, so the figures cover each form of the
// sweep.
class PrintWineSweepFigures : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // No stop point was counted, for instance because a filter left the sweep out, so there is
        // nothing to print.
        if (g_wineFigures.points == 0)
            return;
        std::printf("wine stop sweep (opengl32.dll held loaded): %d stop points; arrangements found: %d old, %d new, %d journaled; "
                    "repairs: %d finished, %d put back; %d failed renames undone\n",
                    g_wineFigures.points, g_wineFigures.oldFound, g_wineFigures.newFound, g_wineFigures.journaledFound, g_wineFigures.finished,
                    g_wineFigures.putBack, g_wineFigures.failedRenamesUndone);
    }
};
// Registered while the program's globals are set up, before the tests run. GoogleTest takes
// ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_printWineSweepFigures = ::testing::AddGlobalTestEnvironment(new PrintWineSweepFigures);

using Trailers = std::map<std::wstring, std::string>;

// One starting arrangement, the options the run gets, and the arrangement it must end in. The maps
// go from file name to trailer, and a name that is not in "after" must not exist in the end.
struct WinForm
{
    const char* name;
    // Has to contain "opengl32.dll", because reset() loads the active module after placing these
    // files.
    Trailers before;
    bool module;
    bool bad;
    Trailers after;
};

// Every form starts with "opengl32.dll" held loaded by a second process, as in a running host.
const std::vector<WinForm> kWinForms = {
    {"ModuleOverLoadedBad", {{L"opengl32.dll", "bad"}}, true, true, {{L"opengl32.dll", "fresh"}}},
    {"ModuleOverLoadedKeepsParked", {{L"opengl32.dll", "old"}, {L"opengl32software.dll", "parked"}}, true, false,
     {{L"opengl32.dll", "fresh"}, {L"opengl32software.dll", "parked"}}},
    {"ParkedOverLoadedBad", {{L"opengl32.dll", "bad"}, {L"opengl32software.dll", "parked"}}, false, true, {{L"opengl32.dll", "parked"}}},
    {"LoadedBadMovedAside", {{L"opengl32.dll", "bad"}}, false, true, {}},
    {"LoadedParkedOverParked", {{L"opengl32.dll", "active"}, {L"opengl32software.dll", "older"}}, false, false, {{L"opengl32software.dll", "active"}}},
};

// Counts matches that do not overlap. The text searched for must not be empty: the search would
// then stay at the same place for ever.
int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class WinSwitcherSweep : public WinSwitcher, public ::testing::WithParamInterface<WinForm>
{
protected:
    fs::path module() const { return m_downloads / L"opengl32software_win64.dll"; }

    void SetUp() override
    {
        WinSwitcher::SetUp();
        placeModule(module(), "fresh");
        // The module is put back with the trailer "fresh" whenever a run has used it up, so this
        // digest stays right for the whole test.
        setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(module().wstring())));
    }
    void TearDown() override
    {
        clearEnv(L"OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
        clearEnv(L"OPENGL_SWITCHER_TEST_FAIL_STEP");
        WinSwitcher::TearDown();
    }

    // With both flags set this gives "--downloaded_module", the quoted path, "--switch" and the
    // "--bad_dll" part; with neither it is just "--switch".
    std::wstring arguments() const
    {
        const WinForm& form = GetParam();
        return (form.module ? L"--downloaded_module \"" + nativeForm(module()) + L"\" " : std::wstring()) + L"--switch"
            + (form.bad ? badDllArgument() : std::wstring());
    }

    // Starts from the form's files with "opengl32.dll" held loaded.
    void reset()
    {
        // The old holder must end first, since its file could be neither deleted nor overwritten.
        release();
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(m_app))
                if (entry.path().filename() != L"OpenglSwitcher.exe")
                    fs::remove(entry.path(), error);
            // True when the folder holds exactly one entry: it is not empty, and one step from the
            // first entry reaches the end. Until then the deletion is tried again, as a file may
            // stay in use for a moment after its process ended.
            if (fs::directory_iterator(m_app) != fs::directory_iterator() && std::next(fs::directory_iterator(m_app)) == fs::directory_iterator())
                break;
            Sleep(20);
        }
        for (const auto& [name, trailer] : GetParam().before)
            placeModule(m_app / name, trailer);
        // A successful run uses up the downloaded module, so a later round needs a new copy of it.
        if (!fs::exists(module()))
            placeModule(module(), "fresh");
        hold(active());
    }

    // Looks only at the active and the parked name. Files moved aside, incoming copies, the
    // journal and the log are left out, so an arrangement can already equal the final one while
    // leftovers remain.
    Trailers arrangement() const
    {
        Trailers now;
        for (const fs::path& path : {active(), parked()})
            if (fs::exists(path))
                now[path.filename().wstring()] = trailerOf(path);
        return now;
    }

    // Reads the first "replace" line of the journal, such as "replace opengl32.dll
    // opengl32.dll.old-1 opengl32.dll.new-1", and gives its three names. The result is empty if
    // there is no journal or no such line, which means no switch is waiting to be finished.
    std::vector<std::string> pendingReplace() const
    {
        std::istringstream lines(readFile(m_app / L"OpenglSwitcher.journal"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind, target, aside, incoming;
            if (words >> kind >> target >> aside >> incoming && kind == "replace")
                return {target, aside, incoming};
        }
        return {};
    }

    // Asks for something the program refuses with 4, a DLL in another folder. Whatever changes in
    // the application folder is then the work of the repair that comes before the request, and not
    // of a switch.
    int repairOnly() { return runSwitcher(L"--switch --bad_dll \"" + nativeForm(m_other / L"opengl32.dll") + L"\""); }

    // Ends with 86 if the program stopped after the given step, or with 0 if the run was over
    // before that step came. The variable is cleared before returning, so that the repair runs
    // that follow go through to their end.
    int stoppedRun(int step)
    {
        setEnv(L"OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_wstring(step));
        const int code = runSwitcher(arguments());
        clearEnv(L"OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
        return code;
    }

    // Once nothing holds the old module, one run clears every leftover and the journal.
    void expectTidyAfterRelease()
    {
        release();
        EXPECT_EQ(runSwitcher(L"--switch"), 0);
        // Whether the module ends up active or parked is not checked, since the run above also
        // switches it. What counts is that no other name is left.
        for (const auto& entry : fs::directory_iterator(m_app)) {
            const std::wstring name = entry.path().filename().wstring();
            EXPECT_TRUE(name == L"OpenglSwitcher.exe" || name == L"OpenglSwitcher.log" || name == L"opengl32.dll" || name == L"opengl32software.dll")
                << P::toUtf8(name);
        }
    }
};

// A stop after any step leaves the old arrangement, the new one, or a journaled state; the next
// run, whatever it was asked, finishes the recorded switch or puts the old module back first.
TEST_P(WinSwitcherSweep, StopAfterAnyStepWithTheModuleHeldLoaded)
{
    const WinForm& form = GetParam();
    // The number of steps is not known beforehand. The loop goes on until a run finishes without
    // being stopped, and that last round is checked like the others.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        reset();
        const int code = stoppedRun(step);
        ASSERT_TRUE(code == 86 || code == 0) << code;
        ++g_wineFigures.points;
        // Taken before any repair, because the repair changes both the journal and the files.
        const std::vector<std::string> pending = pendingReplace();
        const Trailers now = arrangement();
        if (now == form.before) {
            ++g_wineFigures.oldFound;
        } else if (now == form.after) {
            ++g_wineFigures.newFound;
        } else {
            ASSERT_EQ(pending.size(), 3u) << "neither arrangement and nothing journaled";
            ++g_wineFigures.journaledFound;
            // The request itself is refused, yet the recorded switch is complete afterwards: the
            // repair does not depend on what the run was asked to do.
            EXPECT_EQ(repairOnly(), 4);
            EXPECT_EQ(arrangement(), form.after);
            g_wineFigures.finished += countOf(readFile(m_app / L"OpenglSwitcher.log"), "repaired: finished");
            // The same stop once more, this time without the incoming copy: the old module goes back.
            if (pending[2].find(".new-") != std::string::npos) {
                reset();
                // The same step from the same files must stop at the same point, so the journal
                // has to name the same three files as before.
                ASSERT_EQ(stoppedRun(step), 86);
                ASSERT_EQ(pendingReplace(), pending);
                // Without the incoming copy the recorded switch can no longer be finished, and the
                // only way out is back. This is done only for a ".new-" name, as deleting another
                // incoming file would take away a module of the old arrangement itself.
                ASSERT_TRUE(DeleteFileW(nativeForm(m_app / P::fromUtf8(pending[2])).c_str()));
                EXPECT_EQ(repairOnly(), 4);
                EXPECT_EQ(arrangement(), form.before);
                g_wineFigures.putBack += countOf(readFile(m_app / L"OpenglSwitcher.log"), "repaired: put the old");
            }
        }
        // From the old arrangement an ordinary run must still reach the new one. If the new one is
        // already there no second run is made, because a repeated plain "--switch" would switch it
        // back.
        if (arrangement() == form.before) {
            if (!fs::exists(module()))
                placeModule(module(), "fresh");
            EXPECT_EQ(runSwitcher(arguments()), 0);
            EXPECT_EQ(arrangement(), form.after);
        }
        expectTidyAfterRelease();
        if (code == 0)
            break;
        // Ends the test if the program never reports a full run, where the loop would otherwise go
        // on for ever.
        ASSERT_LT(step, 40);
    }
}

// The rollback: when the rename that brings the new file in fails, the loaded module is renamed
// back at once and the run reports the failure.
TEST_P(WinSwitcherSweep, FailedRenameAtAnyStepWithTheModuleHeldLoaded)
{
    const WinForm& form = GetParam();
    reset();
    ASSERT_EQ(runSwitcher(arguments()), 0);
    // An undisturbed run tells how many steps this form has. reset() deleted the earlier log, so
    // only this run is counted.
    const int steps = countOf(readFile(m_app / L"OpenglSwitcher.log"), "] step ");
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("rename or journal write failing at step " + std::to_string(step));
        reset();
        setEnv(L"OPENGL_SWITCHER_TEST_FAIL_STEP", std::to_wstring(step));
        const int code = runSwitcher(arguments());
        clearEnv(L"OPENGL_SWITCHER_TEST_FAIL_STEP");
        // 7: the journal could not be written before the copy; 8: a rename failed and was undone.
        ASSERT_TRUE(code == 0 || code == 7 || code == 8) << code;
        // The run got along without the step that failed and must have reached the new
        // arrangement. Something may have been left for later, which the tidy check covers.
        if (code == 0) {
            EXPECT_EQ(arrangement(), form.after);
            expectTidyAfterRelease();
            continue;
        }
        EXPECT_EQ(arrangement(), form.before);
        // The way back was completed within the same run, so nothing may be left in the journal
        // for the next one.
        EXPECT_TRUE(pendingReplace().empty());
        g_wineFigures.failedRenamesUndone += countOf(readFile(m_app / L"OpenglSwitcher.log"), " back");
        // After a failure the downloaded module is still there and the user can try again.
        EXPECT_TRUE(fs::exists(module()));
        expectTidyAfterRelease();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, WinSwitcherSweep, ::testing::ValuesIn(kWinForms),
                         [](const ::testing::TestParamInfo<WinForm>& info) { return std::string(info.param.name); });

struct WinTrickCase
{
    const char* name;
    // A function because the folders exist only once the test runs. It may also change the files
    // first, as the row ParkedIsAFolder does.
    std::wstring (*parameters)(const fs::path& app, const fs::path& other, const fs::path& module);
    int exitCode;
};

class WinSwitcherTricks : public WinSwitcher, public ::testing::WithParamInterface<WinTrickCase>
{
};

// Spellings that reach something else than a plain file in a plain folder are refused before
// anything changes, and no server or device is opened on the way.
TEST_P(WinSwitcherTricks, RefusedAndNothingChanges)
{
    const fs::path module = m_downloads / L"opengl32software_win64.dll";
    placeModule(module, "fresh");
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(module.wstring())));
    placeModule(active(), "active");
    placeModule(parked(), "parked");
    placeModule(m_other / L"opengl32.dll", "someone else's");
    // Called before the trailers are noted, since the call may rearrange the folder. In the row
    // ParkedIsAFolder the parked name is then a folder, which reads as empty and so gives "<not
    // ours>" both before and after the run.
    const std::wstring parameters = GetParam().parameters(m_app, m_other, module);
    const std::string activeBefore = trailerOf(active()), parkedBefore = trailerOf(parked());
    EXPECT_EQ(runSwitcher(parameters), GetParam().exitCode);
    EXPECT_EQ(trailerOf(active()), activeBefore);
    EXPECT_EQ(trailerOf(parked()), parkedBefore);
    EXPECT_EQ(trailerOf(m_other / L"opengl32.dll"), "someone else's");
    EXPECT_EQ(trailerOf(module), "fresh");
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(m_app))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    // The log is the only new file. No copy, journal or file moved aside may come from a refused
    // run.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"OpenglSwitcher.exe", L"OpenglSwitcher.log", L"opengl32.dll", L"opengl32software.dll"}));
}

// The path goes between the quotes as it is, so a trailing space or dot in it reaches the program.
std::wstring moduleOption(const std::wstring& path)
{
    return L"--downloaded_module \"" + path + L"\" --switch";
}

std::wstring badDllOption(const std::wstring& path)
{
    return L"--switch --bad_dll \"" + path + L"\"";
}

// The expected codes show which check refused: 5 for a module path that is not a plain file in a
// plain folder, 9 for a module that is one of the program's own two files, 4 for a "--bad_dll"
// that is not the active module, and 10 for a parked name taken by a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinSwitcherTricks,
    ::testing::Values(
        WinTrickCase{"ModuleStream", [](const fs::path&, const fs::path&, const fs::path& m) { return moduleOption(nativeForm(m) + L":stream"); }, 5},
        WinTrickCase{"ModuleTrailingDot", [](const fs::path&, const fs::path&, const fs::path& m) { return moduleOption(nativeForm(m) + L"."); }, 5},
        WinTrickCase{"ModuleTrailingSpace", [](const fs::path&, const fs::path&, const fs::path& m) { return moduleOption(nativeForm(m) + L" "); }, 5},
        WinTrickCase{"ModuleUnc", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"\\\\127.0.0.1\\c$\\module.dll"); }, 5},
        WinTrickCase{"ModuleVerbatim", [](const fs::path&, const fs::path&, const fs::path& m) { return moduleOption(L"\\\\?\\" + nativeForm(m)); }, 5},
        WinTrickCase{"ModuleNul", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"NUL"); }, 5},
        WinTrickCase{"ModuleCon", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"CON"); }, 5},
        WinTrickCase{"ModuleDevicePath", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"\\\\.\\NUL"); }, 5},
        WinTrickCase{"ModulePipe", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"\\\\.\\pipe\\osa-module"); }, 5},
        WinTrickCase{"ModuleDriveDevice", [](const fs::path&, const fs::path&, const fs::path&) { return moduleOption(L"C:\\NUL"); }, 5},
        WinTrickCase{"ModuleIsFolder", [](const fs::path&, const fs::path& o, const fs::path&) { return moduleOption(nativeForm(o)); }, 5},
        WinTrickCase{"ModuleIsOwnActive", [](const fs::path& a, const fs::path&, const fs::path&) { return moduleOption(nativeForm(a / L"opengl32.dll")); }, 9},
        WinTrickCase{"ModuleIsOwnParkedThroughDotDot",
                     [](const fs::path&, const fs::path& o, const fs::path&) { return moduleOption(nativeForm(o) + L"\\..\\app dir\\opengl32software.dll"); }, 9},
        WinTrickCase{"BadDllStream", [](const fs::path& a, const fs::path&, const fs::path&) { return badDllOption(slashForm(a) + L"\\opengl32.dll:stream"); }, 4},
        WinTrickCase{"BadDllTrailingDot", [](const fs::path& a, const fs::path&, const fs::path&) { return badDllOption(slashForm(a) + L"\\opengl32.dll."); }, 4},
        WinTrickCase{"BadDllTrailingSpace", [](const fs::path& a, const fs::path&, const fs::path&) { return badDllOption(slashForm(a) + L"\\opengl32.dll "); }, 4},
        WinTrickCase{"BadDllUnc", [](const fs::path&, const fs::path&, const fs::path&) { return badDllOption(L"\\\\127.0.0.1\\c$\\opengl32.dll"); }, 4},
        WinTrickCase{"BadDllDevicePath", [](const fs::path&, const fs::path&, const fs::path&) { return badDllOption(L"\\\\.\\opengl32.dll"); }, 4},
        WinTrickCase{"BadDllNul", [](const fs::path&, const fs::path&, const fs::path&) { return badDllOption(L"NUL"); }, 4},
        WinTrickCase{"BadDllShortNameOfParked",
                     [](const fs::path& a, const fs::path&, const fs::path&) {
                         wchar_t shortName[MAX_PATH];
                         // Returns the length without the terminator, or the size needed if the
                         // buffer is too small, hence the check from both sides. Where no short
                         // name can be had the long one is used, which must be refused with 4 as
                         // well.
                         const DWORD length = GetShortPathNameW(nativeForm(a / L"opengl32software.dll").c_str(), shortName, MAX_PATH);
                         return badDllOption(length > 0 && length < MAX_PATH ? std::wstring(shortName, length) : nativeForm(a / L"opengl32software.dll"));
                     },
                     4},
        WinTrickCase{"BadDllDotDotOutside",
                     [](const fs::path& a, const fs::path&, const fs::path&) { return badDllOption(nativeForm(a) + L"\\..\\other\\opengl32.dll"); }, 4},
        WinTrickCase{"ParkedIsAFolder",
                     [](const fs::path& a, const fs::path&, const fs::path&) {
                         // Puts a folder where the parked module was, so the switch finds a name
                         // that it can neither use as a module nor replace by one.
                         fs::remove(a / L"opengl32software.dll");
                         fs::create_directory(a / L"opengl32software.dll");
                         return std::wstring(L"--switch");
                     },
                     10}),
    [](const ::testing::TestParamInfo<WinTrickCase>& info) { return std::string(info.param.name); });

// A "runas" start begins in the system folder, not in the folder the library gives: the program
// works on its own folder whatever folder it was started in.
TEST_F(WinSwitcher, WorksInItsOwnFolderWhateverTheWorkingFolder)
{
    placeModule(active(), "active");
    // A program that went by its working folder would switch this file, and its trailer would show
    // it.
    placeModule(m_other / L"opengl32.dll", "someone else's");
    EXPECT_EQ(runSwitcherAt(m_app / L"OpenglSwitcher.exe", m_other, L"--switch"), 0);
    EXPECT_EQ(trailerOf(parked()), "active");
    EXPECT_FALSE(fs::exists(active()));
    EXPECT_EQ(trailerOf(m_other / L"opengl32.dll"), "someone else's");
    // The same folder spelled with a detour through "..". This second run undoes the first, so the
    // module is active again.
    EXPECT_EQ(runSwitcherAt(m_app / L"OpenglSwitcher.exe", m_other / L".." / L"app dir", L"--switch"), 0);
    EXPECT_EQ(trailerOf(active()), "active");
}

// Started through a link in another folder, the program must not report a switch that the folder
// it was started as never saw: it refuses, or (where the system takes the link's folder for the
// program's own) it works on that folder; it never switches the folder the link points into.
TEST_F(WinSwitcher, AStartThroughALinkNeverSwitchesAnotherFolder)
{
    const fs::path link = m_other / L"OpenglSwitcher.exe";
    // Making a link may need a right that this account lacks; the flag lets Windows allow it
    // without that right where the system is set up for it. Without a link there is nothing to
    // test.
    if (!CreateSymbolicLinkW(link.wstring().c_str(), (m_app / L"OpenglSwitcher.exe").wstring().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system makes no link to a program here (error " << GetLastError() << ")";
    // Each folder gets its own trailer, so the files tell afterwards which of the two was
    // switched.
    placeModule(active(), "active");
    placeModule(m_other / L"opengl32.dll", "other");
    int code = runSwitcherAt(link, m_other, L"--switch");
    if (code == -1) {
        // Wine starts no program through a link. What such a start gives the program is the
        // link's path as its first argument while its image lies in the other folder: made here
        // by starting the image under that name.
        fs::remove(link);
        std::wstring commandLine = L"\"" + nativeForm(link) + L"\" --switch";
        const std::wstring image = nativeForm(m_app / L"OpenglSwitcher.exe");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // Called directly and not through startProcess(), since only CreateProcessW takes the
        // image and the command line apart: the image is the real program, while the first
        // argument names the link.
        ASSERT_TRUE(CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nativeForm(m_other).c_str(), &startup, &info));
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(info.hProcess, &exitCode);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        code = static_cast<int>(exitCode);
        EXPECT_EQ(code, 14);
    }
    EXPECT_EQ(trailerOf(active()), "active") << "the folder the link points into is left alone";
    // 14 is the refusal, after which both folders must be unchanged. With any other outcome the
    // run has to succeed and to have parked the module of the folder it was started as.
    if (code == 14) {
        EXPECT_EQ(trailerOf(m_other / L"opengl32.dll"), "other");
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(trailerOf(m_other / L"opengl32software.dll"), "other") << "a run that succeeds switched the folder it was started as";
    }
}

// Elevated (as Wine runs every program), the program takes a module only from the asking user's own
// folders, under the profile, where the library downloads it: a file elsewhere that only
// administrators could read must not be copied into the application folder.
TEST_F(WinSwitcher, AnElevatedRunTakesAModuleOnlyFromTheUsersFolders)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    // Closed before the check, so that skipping the test does not leave the handle open.
    CloseHandle(token);
    if (!known || !elevation.TokenIsElevated)
        GTEST_SKIP() << "this run is not elevated";
    wchar_t programData[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH), 0u);
    // The ProgramData folder lies outside the user's profile. The process id keeps parallel runs
    // from sharing the folder.
    const fs::path outside = fs::path(programData) / (L"osa-outside-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(outside);
    const fs::path module = outside / L"opengl32software_win64.dll";
    placeModule(module, "outside");
    // The digest is a trusted one, so only the place of the file can be the reason for the
    // refusal.
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(module.wstring())));
    placeModule(active(), "active");
    const int code = runSwitcher(moduleOption(nativeForm(module)));
    // The log is kept for the messages, and the outside folder is removed before any check. It is
    // not part of the fixture's folder, so TearDown() would not take it away.
    const std::string log = readFile(m_app / L"OpenglSwitcher.log");
    removeTree(outside);
    EXPECT_EQ(code, 5) << log;
    EXPECT_NE(log.find("not in the folders of the user who asked"), std::string::npos) << log;
    EXPECT_EQ(trailerOf(active()), "active");
    EXPECT_FALSE(fs::exists(m_app / L"opengl32.dll.new-1"));
}

// Whether a file's permissions are its own alone (protected, so nothing comes from the folder),
// with entries for one account only.
bool isOwnerOnly(const fs::path& path)
{
    // The list points into the descriptor, so the descriptor is freed only after the last look at
    // it. A file without any list is open to everyone and gives false, as does a failed query.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor)
        != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Protected means that no entries are inherited from the folder. The number of entries is what
    // is compared; the account in the entry is not read.
    const bool ownerOnly = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0 && dacl
                        && dacl->AceCount == 1;
    LocalFree(descriptor);
    return ownerOnly;
}

// A copy of the module lets nobody but its owner at it until it is verified and in place, whatever
// the application folder lets other users do; the module in place has the folder's permissions.
TEST_F(WinSwitcher, CopiesArePrivateUntilVerifiedAndInPlace)
{
    // Wine keeps no permissions of a file: what it is created with is not what is read back.
    {
        PSECURITY_DESCRIPTOR probe = nullptr;
        // A protected list with a single entry is the shape isOwnerOnly() accepts, so its answer
        // for the probe file tells whether the system keeps such a list.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &probe, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, probe, FALSE};
        // Security attributes count only when a file is created, hence CREATE_NEW: it fails if the
        // file already exists instead of opening it with its old permissions.
        const HANDLE file = CreateFileW((m_other / L"probe").wstring().c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        LocalFree(probe);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        if (!isOwnerOnly(m_other / L"probe"))
            GTEST_SKIP() << "this system does not keep the permissions a file is created with";
    }
    const fs::path module = m_downloads / L"opengl32software_win64.dll";
    placeModule(module, "fresh");
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(module.wstring())));
    bool sawCopy = false;
    // There is no reset between the rounds. Each run starts from what the stopped one left and has
    // to deal with that before it gets to its own steps.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        ASSERT_LT(step, 20);
        setEnv(L"OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_wstring(step));
        const int code = runSwitcher(moduleOption(nativeForm(module)));
        // Cleared before the check, because a failed ASSERT returns from the test and this
        // fixture's TearDown() does not clear the variable.
        clearEnv(L"OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
        ASSERT_TRUE(code == 86 || code == 0) << code;
        for (const auto& entry : fs::directory_iterator(m_app)) {
            // A match at position 0 only, so this picks the names that begin with
            // "opengl32.dll.new-", whatever number follows.
            if (entry.path().filename().wstring().rfind(L"opengl32.dll.new-", 0) == 0) {
                sawCopy = true;
                EXPECT_TRUE(isOwnerOnly(entry.path())) << entry.path().string();
            }
        }
        if (code == 0)
            break;
        // A stopped run may already have used up the download; the next round needs it again.
        if (!fs::exists(module))
            placeModule(module, "fresh");
    }
    // Without this the loop could pass without having looked at the permissions of any copy.
    EXPECT_TRUE(sawCopy);
    EXPECT_EQ(trailerOf(active()), "fresh");
    EXPECT_FALSE(isOwnerOnly(active())) << "the module in place has the folder's permissions";
}

// The library's own spellings of the module and of its folder are accepted as the same files.
TEST_F(WinSwitcher, ShortNamesAndDotDotReachTheSameFiles)
{
    const fs::path module = m_downloads / L"opengl32software_win64.dll";
    placeModule(module, "fresh");
    setEnv(L"OPENGL_SWITCHER_TRUSTED_SHA256", P::fromUtf8(P::sha256HexOfFile(module.wstring())));
    placeModule(active(), "bad");
    hold(active());
    wchar_t shortName[MAX_PATH];
    // Gives the path with short names such as "MYDOWN~1" where the volume keeps them, and
    // otherwise the long path, with which the test still passes.
    const DWORD length = GetShortPathNameW(nativeForm(module).c_str(), shortName, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    // The detour through the other folder ends in the application folder, so it is accepted. The
    // row BadDllDotDotOutside uses ".." as well but ends elsewhere and is refused: the file that
    // is reached decides, not the spelling.
    EXPECT_EQ(runSwitcher(moduleOption(std::wstring(shortName, length)) + L" --bad_dll \"" + nativeForm(m_other) + L"\\..\\app dir\\opengl32.dll\""), 0);
    EXPECT_EQ(trailerOf(active()), "fresh");
    EXPECT_FALSE(fs::exists(module));
}

} // namespace
