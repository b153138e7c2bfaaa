#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <sstream>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

constexpr int kStoppedForTest = 86;

std::string sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool isLeftoverName(const std::string& name)
{
    for (const char* prefix : {"opengl32.dll.old-", "opengl32software.dll.old-", "opengl32.dll.new-", "OpenglSwitcher.journal"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The module files of a directory; the program itself, its log and its lock are not part of an arrangement.
Files moduleFiles(const fs::path& dir, bool withLeftovers = false)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "OpenglSwitcher.exe" || name == "OpenglSwitcher.log" || name == "OpenglSwitcher.lock")
            continue;
        if (!withLeftovers && isLeftoverName(name))
            continue;
        const auto status = entry.symlink_status();
        files[name] = fs::is_symlink(status) ? "link:" + fs::read_symlink(entry.path()).string()
            : fs::is_regular_file(status)    ? readFile(entry.path())
                                             : std::string("<not a file>");
    }
    return files;
}

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

constexpr int kHung = -2;

// Started in the working folder the library gives it; a run that does not end within half a
// minute is killed and reported as hung instead of holding the suite up.
int runProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& workingFolder)
{
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) != pid; waited += 10) {
        if (waited > 30000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kHung;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kModule = "software module, fresh download";
const std::string kUntrusted = "software module, tampered";

class SwitcherProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "osa-switcher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_app = m_root / "app dir";
        m_downloads = m_root / "my downloads";
        m_other = m_root / "other";
        for (const auto& dir : {m_app, m_downloads, m_other})
            fs::create_directories(dir);
        fs::copy_file(OSA_SWITCHER_PROGRAM, program());
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path program() const { return m_app / "OpenglSwitcher.exe"; }

    void place(const fs::path& dir, const Files& files)
    {
        for (const auto& [name, content] : files)
            writeFile(dir / name, content);
    }

    int run(const std::vector<std::string>& arguments, std::optional<std::string> trusted = sha256Hex(kModule))
    {
        ScopedEnv digests("OPENGL_SWITCHER_TRUSTED_SHA256", trusted);
        return runProgram(program(), arguments, m_app);
    }

    std::string modulePath() const { return (m_downloads / "opengl32software_win64.dll").string(); }
    std::string badDll() const { return (m_app / "opengl32.dll").string(); }

    fs::path m_root, m_app, m_downloads, m_other;
};

struct FormCase
{
    const char* name;
    Files before;
    bool module;
    bool bad;
    Files after;
};

std::vector<std::string> formArguments(const FormCase& c, const std::string& module, const std::string& bad)
{
    std::vector<std::string> arguments;
    if (c.module)
        arguments = {"--downloaded_module", module};
    arguments.push_back("--switch");
    if (c.bad) {
        arguments.push_back("--bad_dll");
        arguments.push_back(bad);
    }
    return arguments;
}

const std::vector<FormCase> kForms = {
    {"SwitchParksActive", {{"opengl32.dll", "soft"}}, false, false, {{"opengl32software.dll", "soft"}}},
    {"SwitchActivatesParked", {{"opengl32software.dll", "soft"}}, false, false, {{"opengl32.dll", "soft"}}},
    {"SwitchWithBothParksActiveOverParked", {{"opengl32.dll", "new"}, {"opengl32software.dll", "old"}}, false, false, {{"opengl32software.dll", "new"}}},
    {"SwitchWithNothingDoesNothing", {}, false, false, {}},
    {"BadReplacedByParked", {{"opengl32.dll", "bad"}, {"opengl32software.dll", "soft"}}, false, true, {{"opengl32.dll", "soft"}}},
    {"BadMovedAsideWithoutParked", {{"opengl32.dll", "bad"}}, false, true, {}},
    {"BadAbsentActivatesParked", {{"opengl32software.dll", "soft"}}, false, true, {{"opengl32.dll", "soft"}}},
    {"BadAbsentNothingPresent", {}, false, true, {}},
    {"ModuleInstalledOnEmptyDirectory", {}, true, false, {{"opengl32.dll", kModule}}},
    {"ModuleInstalledKeepsParked", {{"opengl32software.dll", "old"}}, true, false, {{"opengl32.dll", kModule}, {"opengl32software.dll", "old"}}},
    {"ModuleReplacesActive", {{"opengl32.dll", "old"}}, true, false, {{"opengl32.dll", kModule}}},
    {"ModuleReplacesBad", {{"opengl32.dll", "bad"}}, true, true, {{"opengl32.dll", kModule}}},
    {"ModuleReplacesBadKeepsParked", {{"opengl32.dll", "bad"}, {"opengl32software.dll", "old"}}, true, true, {{"opengl32.dll", kModule}, {"opengl32software.dll", "old"}}},
};

class SwitcherForms : public SwitcherProgram, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(SwitcherForms, EndsWithTheNewArrangement)
{
    const FormCase& c = GetParam();
    place(m_app, c.before);
    writeFile(modulePath(), kModule);
    EXPECT_EQ(run(formArguments(c, modulePath(), badDll())), 0);
    EXPECT_EQ(moduleFiles(m_app, true), c.after);
    // A module that was put in place is the program's to clean up; otherwise it is left alone.
    EXPECT_EQ(fs::exists(modulePath()), !c.module);
    EXPECT_NE(readFile(m_app / "OpenglSwitcher.log").find("finished with exit code 0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, SwitcherForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// What the stop sweeps met, printed once at the end of the run for the record.
struct SweepFigures
{
    int points = 0, oldFound = 0, newFound = 0, journaledFound = 0, finished = 0, putBack = 0, refusedRenames = 0;
};
SweepFigures g_figures;

class PrintSweepFigures : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (g_figures.points == 0)
            return;
        std::printf("stop sweep: %d stop points; arrangements found: %d old, %d new, %d journaled; repairs: %d finished, %d put back; "
                    "%d failed renames undone\n",
                    g_figures.points, g_figures.oldFound, g_figures.newFound, g_figures.journaledFound, g_figures.finished, g_figures.putBack,
                    g_figures.refusedRenames);
    }
};
[[maybe_unused]] ::testing::Environment* const g_printSweepFigures = ::testing::AddGlobalTestEnvironment(new PrintSweepFigures);

int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Every file but the program itself, so that a stopped state can be set up again exactly.
Files snapshot(const fs::path& dir)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "OpenglSwitcher.exe")
            files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

void restore(const fs::path& dir, const Files& files)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "OpenglSwitcher.exe")
            fs::remove(entry.path());
    for (const auto& [name, content] : files)
        writeFile(dir / name, content);
}

// The replacement a stopped run left in its journal: target, aside, incoming; empty when none.
std::vector<std::string> pendingReplace(const fs::path& dir)
{
    std::istringstream lines(readFile(dir / "OpenglSwitcher.journal"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, target, aside, incoming;
        if (words >> kind >> target >> aside >> incoming && kind == "replace")
            return {target, aside, incoming};
    }
    return {};
}

class SwitcherSweep : public SwitcherProgram, public ::testing::WithParamInterface<std::tuple<FormCase, bool>>
{
protected:
    void resetTo(const FormCase& c)
    {
        restore(m_app, {});
        place(m_app, c.before);
        writeFile(modulePath(), kModule);
    }
    // A run that is refused after its repair: it shows what the repair alone leaves.
    int repairOnly() { return run({"--switch", "--bad_dll", (m_other / "opengl32.dll").string()}); }
    std::optional<std::string> windowsRule() const { return std::get<1>(GetParam()) ? std::optional<std::string>("1") : std::nullopt; }
};

// Stopping after every step must leave the old arrangement, the new one, or a journaled state
// that the next run repairs before anything else. With Windows' rule for a loaded module (renamed,
// never replaced) the two-rename window is swept as well. Running the command again from the old
// arrangement completes it, and later runs clear whatever was left aside.
TEST_P(SwitcherSweep, StopAfterAnyStepLeavesOldNewOrRepairableState)
{
    const FormCase& c = std::get<0>(GetParam());
    ScopedEnv rule("OPENGL_SWITCHER_TEST_REFUSE_REPLACE", windowsRule());
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        resetTo(c);
        int code = 0;
        {
            ScopedEnv stop("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_string(step));
            code = run(formArguments(c, modulePath(), badDll()));
        }
        ASSERT_TRUE(code == kStoppedForTest || code == 0) << code;
        ++g_figures.points;
        // Every form that changes something takes at least one step, so the first stop must hit.
        ASSERT_TRUE(step > 1 || c.before == c.after || code == kStoppedForTest);
        const Files now = moduleFiles(m_app);
        const std::vector<std::string> pending = pendingReplace(m_app);
        if (now == c.before) {
            ++g_figures.oldFound;
        } else if (now == c.after) {
            ++g_figures.newFound;
        } else {
            ASSERT_EQ(pending.size(), 3u) << "neither arrangement and nothing journaled";
            ++g_figures.journaledFound;
            // Without its incoming copy the switch cannot be finished: the old module goes back.
            if (pending[2].find(".new-") != std::string::npos) {
                const Files stopped = snapshot(m_app);
                fs::remove(m_app / pending[2]);
                EXPECT_EQ(repairOnly(), 4);
                EXPECT_EQ(moduleFiles(m_app), c.before);
                g_figures.putBack += countOf(readFile(m_app / "OpenglSwitcher.log"), "repaired: put the old");
                restore(m_app, stopped);
            }
            EXPECT_EQ(repairOnly(), 4);
            EXPECT_EQ(moduleFiles(m_app), c.after);
            g_figures.finished += countOf(readFile(m_app / "OpenglSwitcher.log"), "repaired: finished");
        }
        if (moduleFiles(m_app) == c.before) {
            if (!fs::exists(modulePath()))
                writeFile(modulePath(), kModule);
            EXPECT_EQ(run(formArguments(c, modulePath(), badDll())), 0);
            EXPECT_EQ(moduleFiles(m_app), c.after);
        }
        EXPECT_EQ(run({"--switch"}), 0);
        EXPECT_EQ(run({"--switch"}), 0);
        for (const auto& [name, content] : moduleFiles(m_app, true))
            EXPECT_FALSE(isLeftoverName(name)) << name;
        if (code == 0)
            break;
        ASSERT_LT(step, 40);
    }
}

// A rename or journal write that fails at any step is undone at once, or comes after the work is
// done: the exit code says which arrangement the folder holds, and the next run does the rest.
TEST_P(SwitcherSweep, FailedRenameAtAnyStepKeepsTheOldArrangement)
{
    const FormCase& c = std::get<0>(GetParam());
    ScopedEnv rule("OPENGL_SWITCHER_TEST_REFUSE_REPLACE", windowsRule());
    for (int step = 1; step < 40; ++step) {
        SCOPED_TRACE("rename or journal write failing at step " + std::to_string(step));
        resetTo(c);
        int code = 0;
        {
            ScopedEnv fail("OPENGL_SWITCHER_TEST_FAIL_STEP", std::to_string(step));
            code = run(formArguments(c, modulePath(), badDll()));
        }
        ASSERT_TRUE(code == 0 || code == 7 || code == 8) << code;
        if (code == 0) {
            EXPECT_EQ(moduleFiles(m_app), c.after);
            continue;
        }
        EXPECT_EQ(moduleFiles(m_app), c.before);
        g_figures.refusedRenames += countOf(readFile(m_app / "OpenglSwitcher.log"), " back");
        EXPECT_EQ(run(formArguments(c, modulePath(), badDll())), 0);
        EXPECT_EQ(moduleFiles(m_app), c.after);
        EXPECT_EQ(run({"--switch"}), 0);
        for (const auto& [name, content] : moduleFiles(m_app, true))
            EXPECT_FALSE(isLeftoverName(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SwitcherSweep, ::testing::Combine(::testing::ValuesIn(kForms), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FormCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_RenameOnly" : "_Replace");
                         });

// An injected failure reads in the log as the real one would: a journal write fails as on a full
// disk (28, ENOSPC), a rename as access denied (5), and with Windows' rule a replace as a loaded
// module's does (32, ERROR_SHARING_VIOLATION).
TEST_F(SwitcherProgram, InjectedFailuresGiveTheSystemsErrorCodes)
{
    const FormCase& c = *std::find_if(kForms.begin(), kForms.end(),
                                      [](const FormCase& form) { return std::string(form.name) == "ModuleReplacesActive"; });
    ScopedEnv rule("OPENGL_SWITCHER_TEST_REFUSE_REPLACE", std::string("1"));
    std::set<std::string> failures;
    for (int step = 1; step < 40; ++step) {
        restore(m_app, c.before);
        writeFile(modulePath(), kModule);
        ScopedEnv fail("OPENGL_SWITCHER_TEST_FAIL_STEP", std::to_string(step));
        run(formArguments(c, modulePath(), badDll()));
        std::istringstream log(readFile(m_app / "OpenglSwitcher.log"));
        for (std::string line; std::getline(log, line);) {
            const std::size_t cannot = line.find("cannot ");
            const std::size_t error = line.find(" (error ");
            if (cannot == std::string::npos || error == std::string::npos)
                continue;
            // What failed, without the names: "cannot rename (error 5)".
            const std::string what = line.substr(cannot, line.find(' ', cannot + 7) - cannot);
            failures.insert(what + line.substr(error));
        }
    }
    for (const char* expected : {"cannot write (error 28)", "cannot rename (error 5)", "cannot rename (error 32)"})
        EXPECT_EQ(failures.count(expected), 1u) << expected;
}

// Only names the program recorded are its own; look-alikes are somebody else's.
TEST_F(SwitcherProgram, OnlyJournaledLeftoversAreRemoved)
{
    place(m_app, {{"opengl32.dll", "soft"},
                  {"opengl32.dll.old-1", "moved aside"},
                  {"opengl32software.dll.old-2", "moved aside"},
                  {"opengl32.dll.new-3", "half copied"},
                  {"opengl32.dll.old-backup-2024", "user's backup"},
                  {"opengl32.dll.old-9", "not recorded"},
                  {"notes.txt", "not ours"},
                  {"OpenglSwitcher.journal", "leftover opengl32.dll.old-1\nleftover opengl32software.dll.old-2\nleftover opengl32.dll.new-3\n"
                                             "leftover notes.txt\nleftover opengl32.dll.old-backup-2024\nleftover ../outside.dll\n"}});
    writeFile(m_root / "outside.dll", "outside");
    EXPECT_EQ(run({"--switch"}), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32software.dll", "soft"},
                                                {"opengl32.dll.old-backup-2024", "user's backup"},
                                                {"opengl32.dll.old-9", "not recorded"},
                                                {"notes.txt", "not ours"}}));
    EXPECT_TRUE(fs::exists(m_root / "outside.dll"));
}

// Finishing an interrupted install takes the copy only with trusted bytes: one changed since the
// interrupted run checked it is not put in place, and the old module goes back.
TEST_F(SwitcherProgram, RepairPutsOnlyATrustedCopyInPlace)
{
    const std::string journal = "replace opengl32.dll opengl32.dll.old-1 opengl32.dll.new-2\n";
    place(m_app, {{"opengl32.dll.old-1", "old"}, {"opengl32.dll.new-2", "changed since"}, {"OpenglSwitcher.journal", journal}});
    EXPECT_EQ(run({"--switch", "--bad_dll", (m_other / "opengl32.dll").string()}), 4);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", "old"}}));
    EXPECT_NE(readFile(m_app / "OpenglSwitcher.log").find("is not trusted"), std::string::npos);

    restore(m_app, {});
    place(m_app, {{"opengl32.dll.old-1", "old"}, {"opengl32.dll.new-2", kModule}, {"OpenglSwitcher.journal", journal}});
    EXPECT_EQ(run({"--switch", "--bad_dll", (m_other / "opengl32.dll").string()}), 4);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", kModule}}));
}

// A journal can only undo what the program set aside: a record naming other moves is ignored.
TEST_F(SwitcherProgram, JournalMovesOnlyWhatTheProgramSetAside)
{
    const Files files = {{"opengl32software.dll", "parked"}, {"OpenglSwitcher.journal", "replace opengl32.dll opengl32software.dll opengl32.dll.new-1\n"}};
    place(m_app, files);
    EXPECT_EQ(run({"--switch", "--bad_dll", (m_other / "opengl32.dll").string()}), 4);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32software.dll", "parked"}}));
}

struct RefusalCase
{
    const char* name;
    // Builds the arguments from the test's directories; may also plant files.
    std::vector<std::string> (*arguments)(SwitcherProgram& test, const fs::path& app, const fs::path& other, const std::string& module);
    int exitCode;
};

class SwitcherRefusals : public SwitcherProgram, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SwitcherRefusals, LeavesEveryFileAsItWas)
{
    const Files app = {{"opengl32.dll", "soft"}, {"opengl32software.dll", "parked"}, {"opengl32.dll.old-1", "leftover"}};
    const Files other = {{"opengl32.dll", "someone else's"}, {"opengl32software.dll", "someone else's parked"}};
    place(m_app, app);
    place(m_other, other);
    writeFile(modulePath(), kModule);
    const auto arguments = GetParam().arguments(*this, m_app, m_other, modulePath());
    const Files appBefore = moduleFiles(m_app, true);
    const Files otherBefore = moduleFiles(m_other, true);
    EXPECT_EQ(run(arguments), GetParam().exitCode);
    EXPECT_EQ(moduleFiles(m_app, true), appBefore);
    EXPECT_EQ(moduleFiles(m_other, true), otherBefore);
    EXPECT_TRUE(fs::exists(modulePath()));
}

const std::vector<RefusalCase> kRefusals = {
    {"NoSwitch", [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) { return std::vector<std::string>{}; }, 2},
    {"UnknownOption", [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) { return std::vector<std::string>{"--switch", "--force"}; }, 2},
    {"MissingValue", [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) { return std::vector<std::string>{"--switch", "--bad_dll"}; }, 2},
    {"SwitchTwice", [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) { return std::vector<std::string>{"--switch", "--switch"}; }, 2},
    {"BadDllInOtherDirectory",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         return std::vector<std::string>{"--switch", "--bad_dll", (other / "opengl32.dll").string()};
     },
     4},
    {"BadDllOtherName",
     [](SwitcherProgram&, const fs::path& app, const fs::path&, const std::string&) {
         return std::vector<std::string>{"--switch", "--bad_dll", (app / "opengl32software.dll").string()};
     },
     4},
    {"BadDllWithoutDirectory", [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) { return std::vector<std::string>{"--switch", "--bad_dll", "opengl32.dll"}; }, 4},
    {"BadDllThroughLinkToOutside",
     [](SwitcherProgram&, const fs::path& app, const fs::path& other, const std::string&) {
         fs::remove(app / "opengl32.dll");
         fs::create_symlink(other / "opengl32.dll", app / "opengl32.dll");
         return std::vector<std::string>{"--switch", "--bad_dll", (app / "opengl32.dll").string()};
     },
     4},
    {"BadDllWithModuleInOtherDirectory",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string& module) {
         return std::vector<std::string>{"--downloaded_module", module, "--switch", "--bad_dll", (other / "opengl32.dll").string()};
     },
     4},
    {"ModuleMissing",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", (other / "absent.dll").string(), "--switch"};
     },
     5},
    {"ModuleIsDirectory",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", other.string(), "--switch"};
     },
     5},
    {"ModuleIsLink",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string& module) {
         fs::create_symlink(module, other / "link.dll");
         return std::vector<std::string>{"--downloaded_module", (other / "link.dll").string(), "--switch"};
     },
     5},
    {"ModuleIsActiveOfOwnFolder",
     [](SwitcherProgram&, const fs::path& app, const fs::path&, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", (app / "opengl32.dll").string(), "--switch"};
     },
     9},
    {"ModuleIsParkedOfOwnFolder",
     [](SwitcherProgram&, const fs::path& app, const fs::path&, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", (app / "opengl32software.dll").string(), "--switch"};
     },
     9},
    {"ModuleOfOwnFolderThroughDotDot",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", (other / ".." / "app dir" / "opengl32.dll").string(), "--switch"};
     },
     9},
    {"ModuleOfOwnFolderThroughLinkedFolder",
     [](SwitcherProgram&, const fs::path& app, const fs::path& other, const std::string&) {
         fs::create_directory_symlink(app, other / "alias");
         return std::vector<std::string>{"--downloaded_module", (other / "alias" / "opengl32.dll").string(), "--switch"};
     },
     9},
    {"ModuleOfOwnFolderRelative",
     [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", "opengl32.dll", "--switch"};
     },
     9},
    {"ModuleIsFifo",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         ::mkfifo((other / "pipe.dll").c_str(), 0644);
         return std::vector<std::string>{"--downloaded_module", (other / "pipe.dll").string(), "--switch"};
     },
     5},
    {"ModuleIsDevice",
     [](SwitcherProgram&, const fs::path&, const fs::path&, const std::string&) {
         return std::vector<std::string>{"--downloaded_module", "/dev/zero", "--switch"};
     },
     5},
    {"ActiveIsAFolder",
     [](SwitcherProgram&, const fs::path& app, const fs::path&, const std::string&) {
         fs::remove(app / "opengl32.dll");
         fs::create_directory(app / "opengl32.dll");
         return std::vector<std::string>{"--switch"};
     },
     10},
    {"ParkedIsALink",
     [](SwitcherProgram&, const fs::path& app, const fs::path& other, const std::string&) {
         fs::remove(app / "opengl32software.dll");
         fs::create_symlink(other / "opengl32software.dll", app / "opengl32software.dll");
         return std::vector<std::string>{"--switch", "--bad_dll", (app / "opengl32.dll").string()};
     },
     10},
    {"ModuleUntrusted",
     [](SwitcherProgram&, const fs::path&, const fs::path& other, const std::string&) {
         writeFile(other / "tampered.dll", kUntrusted);
         return std::vector<std::string>{"--downloaded_module", (other / "tampered.dll").string(), "--switch"};
     },
     6},
};

INSTANTIATE_TEST_SUITE_P(Refusals, SwitcherRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SwitcherProgram, ModuleRefusedWhenNoDigestIsTrusted)
{
    writeFile(modulePath(), kModule);
    for (const std::optional<std::string>& trusted : {std::optional<std::string>(""), std::optional<std::string>(" ; ,"), std::optional<std::string>("not-a-digest")}) {
        EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, trusted), 6);
        EXPECT_EQ(moduleFiles(m_app, true), Files{});
    }
}

TEST_F(SwitcherProgram, DigestListAcceptsEitherSeparatorAndCase)
{
    writeFile(modulePath(), kModule);
    std::string upper = sha256Hex(kModule);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, sha256Hex("other") + "; " + upper + "," + sha256Hex("third")), 0);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", kModule}}));
    // White space alone separates too, as the library reads the same list.
    fs::remove(m_app / "opengl32.dll");
    writeFile(modulePath(), kModule);
    EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, sha256Hex("other") + " " + sha256Hex(kModule)), 0);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", kModule}}));
}

TEST_F(SwitcherProgram, BadDllSpelledThroughAnotherPathToItsDirectoryIsAccepted)
{
    place(m_app, {{"opengl32.dll", "bad"}, {"opengl32software.dll", "soft"}});
    fs::create_directory_symlink(m_app, m_root / "alias");
    EXPECT_EQ(run({"--switch", "--bad_dll", (m_root / "alias" / "opengl32.dll").string()}), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "soft"}}));
    place(m_app, {{"opengl32software.dll", "soft again"}});
    EXPECT_EQ(run({"--switch", "--bad_dll", (m_other / ".." / "app dir" / "opengl32.dll").string()}), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "soft again"}}));
}

// The folder the executable lies in is the one it works on, whatever folder it was started in
// (an elevation helper changes it). Started through a link in another folder, it would work on a
// folder other than the one the library asked about, so it refuses and changes neither.
TEST_F(SwitcherProgram, WorksInItsOwnFolderWhateverTheWorkingFolder)
{
    const Files other = {{"opengl32.dll", "other"}};
    place(m_app, {{"opengl32.dll", "soft"}});
    place(m_other, other);
    fs::create_symlink(program(), m_other / "OpenglSwitcher.exe");
    EXPECT_EQ(runProgram(program(), {"--switch"}, m_other), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32software.dll", "soft"}}));
    EXPECT_EQ(runProgram(m_other / "OpenglSwitcher.exe", {"--switch"}, m_other), 14);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32software.dll", "soft"}}));
    EXPECT_EQ(moduleFiles(m_other, true), other);
    EXPECT_FALSE(fs::exists(m_other / "OpenglSwitcher.log"));
    EXPECT_NE(readFile(m_app / "OpenglSwitcher.log").find("refused: started as " + (m_other / "OpenglSwitcher.exe").string()),
              std::string::npos);
    // A folder on the way that is a link still names the program's own folder: that start works.
    fs::create_directory_symlink(m_app, m_root / "alias");
    EXPECT_EQ(runProgram(m_root / "alias" / "OpenglSwitcher.exe", {"--switch"}, m_other), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "soft"}}));
}

struct LogCase
{
    const char* name;
    void (*plant)(const fs::path& log, const fs::path& outside);
};

class SwitcherLogFile : public SwitcherProgram, public ::testing::WithParamInterface<LogCase>
{
};

// Whatever lies under the log's name, the run neither blocks nor writes through it, and still works.
TEST_P(SwitcherLogFile, AnythingButARegularFileLeavesTheRunToStderr)
{
    place(m_app, {{"opengl32.dll", "soft"}});
    writeFile(m_other / "target.txt", "untouched");
    GetParam().plant(m_app / "OpenglSwitcher.log", m_other / "target.txt");
    EXPECT_EQ(run({"--switch"}), 0);
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32software.dll", "soft"}}));
    EXPECT_EQ(readFile(m_other / "target.txt"), "untouched");
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(m_app / "OpenglSwitcher.log")));
}

INSTANTIATE_TEST_SUITE_P(Plants, SwitcherLogFile,
                         ::testing::Values(LogCase{"Fifo", [](const fs::path& log, const fs::path&) { ::mkfifo(log.c_str(), 0644); }},
                                           LogCase{"LinkToAFile", [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); }},
                                           LogCase{"Folder", [](const fs::path& log, const fs::path&) { fs::create_directory(log); }}),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// Another user's lock could be held against the run for good: it is refused, and the run's own
// lock is readable by nobody else.
TEST_F(SwitcherProgram, LockOfAnotherUserIsRefusedAndTheOwnIsPrivate)
{
    place(m_app, {{"opengl32.dll", "soft"}});
    EXPECT_EQ(run({"--switch"}), 0);
    struct stat own;
    ASSERT_EQ(::stat((m_app / "OpenglSwitcher.lock").c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0600u);

    ::chmod((m_app / "OpenglSwitcher.lock").c_str(), 0644);
    EXPECT_EQ(run({"--switch"}), 0);
    ASSERT_EQ(::stat((m_app / "OpenglSwitcher.lock").c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0600u) << "a lock left readable by an older run is made private";

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the lock to another user needs root";
    ASSERT_EQ(::chown((m_app / "OpenglSwitcher.lock").c_str(), 65534, 65534), 0);
    EXPECT_EQ(run({"--switch"}), 12);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "soft"}}));
    EXPECT_NE(readFile(m_app / "OpenglSwitcher.log").find("belongs to another user"), std::string::npos);
}

// One run at a time: a second run waits for the first, and refuses when it does not end.
TEST_F(SwitcherProgram, SecondRunWaitsForTheLockOrRefuses)
{
    place(m_app, {{"opengl32.dll", "soft"}});
    const int lock = ::open((m_app / "OpenglSwitcher.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(run({"--switch"}), 12);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "soft"}}));
    std::thread releaser([lock] {
        usleep(500 * 1000);
        ::flock(lock, LOCK_UN);
    });
    EXPECT_EQ(run({"--switch"}), 0);
    releaser.join();
    ::close(lock);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32software.dll", "soft"}}));
}

// Linux paths are bytes: a folder name that is not UTF-8 must reach every call unchanged.
TEST_F(SwitcherProgram, FolderNameThatIsNotUtf8)
{
    const fs::path app = m_root / "app \xff\xfe dir";
    fs::create_directory(app);
    fs::copy_file(program(), app / "OpenglSwitcher.exe");
    place(app, {{"opengl32.dll", "old"}});
    writeFile(modulePath(), kModule);
    ScopedEnv digests("OPENGL_SWITCHER_TRUSTED_SHA256", sha256Hex(kModule));
    EXPECT_EQ(runProgram(app / "OpenglSwitcher.exe", {"--downloaded_module", modulePath(), "--switch", "--bad_dll", (app / "opengl32.dll").string()}, app), 0);
    EXPECT_EQ(moduleFiles(app), (Files{{"opengl32.dll", kModule}}));
    EXPECT_FALSE(fs::exists(modulePath()));
}

TEST_F(SwitcherProgram, LogStaysSmall)
{
    writeFile(m_app / "OpenglSwitcher.log", std::string(200 * 1024, 'x'));
    EXPECT_EQ(run({"--switch"}), 0);
    const auto size = fs::file_size(m_app / "OpenglSwitcher.log");
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 64u * 1024u);
}

// A maker's statement for the bytes, signed with one of the testing build's pinned keys.
std::string signedStatement(const std::string& module, std::uint64_t release)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> pem(std::fopen(OSA_TEST_SIGNING_KEYS "/first.pem", "rb"), &std::fclose);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(pem ? PEM_read_PrivateKey(pem.get(), nullptr, nullptr, nullptr) : nullptr,
                                                           &EVP_PKEY_free);
    unsigned char publicKey[32], signature[64];
    std::size_t publicLength = sizeof publicKey, signatureLength = sizeof signature;
    const std::string text = "opengl-switcher-module-statement 1\nmember opengl32software.dll\nsize " + std::to_string(module.size())
                           + "\nsha256 " + sha256Hex(module) + "\nrelease " + std::to_string(release) + "\n";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey, &publicLength) != 1
        || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &signatureLength, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
        return {};
    const auto hex = [](const unsigned char* bytes, std::size_t size) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < size; ++i)
            out += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
        return out;
    };
    return text + "signature ed25519 " + hex(publicKey, publicLength) + " " + hex(signature, signatureLength) + "\n";
}

// The program may run elevated with the user's environment: an OpenSSL configuration named there,
// which could load a provider module into it, is not read. This one names a provider that cannot
// be loaded, which would make every signature check fail if it were.
TEST_F(SwitcherProgram, SignedModuleIgnoresTheUsersOpensslConfiguration)
{
    const std::string statement = signedStatement(kModule, 4);
    ASSERT_FALSE(statement.empty());
    writeFile(modulePath(), kModule);
    writeFile(modulePath() + ".sig", statement);
    const fs::path config = m_root / "openssl.cnf";
    writeFile(config, "openssl_conf = openssl_init\nconfig_diagnostics = 1\n[openssl_init]\nproviders = providers\n"
                      "[providers]\nplanted = planted\n[planted]\nmodule = " + (m_root / "planted-provider.so").string()
                      + "\nactivate = 1\n");
    ScopedEnv conf("OPENSSL_CONF", config.string());
    EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, std::string()), 0) << readFile(m_app / "OpenglSwitcher.log");
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", kModule}, {"OpenglSwitcher.release", "release 4\n"}}));
    EXPECT_FALSE(fs::exists(modulePath()));
    EXPECT_FALSE(fs::exists(modulePath() + ".sig"));
}

// The release record is raised before the module goes in: a record that cannot be written fails
// the run with the old arrangement, so no module is installed above a floor that stayed low.
TEST_F(SwitcherProgram, SignedModuleIsNotInstalledWhenItsReleaseCannotBeRecorded)
{
    writeFile(modulePath(), kModule);
    writeFile(modulePath() + ".sig", signedStatement(kModule, 4));
    place(m_app, {{"opengl32.dll", "old"}, {"OpenglSwitcher.release", "release 2\n"}});
    fs::create_directory(m_app / "OpenglSwitcher.release.new");
    EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, std::string()), 7);
    fs::remove(m_app / "OpenglSwitcher.release.new");
    EXPECT_EQ(moduleFiles(m_app), (Files{{"opengl32.dll", "old"}, {"OpenglSwitcher.release", "release 2\n"}}));
    EXPECT_TRUE(fs::exists(modulePath()));
}

// How a record of the installed release looks when it is not one the program wrote.
struct BadRecordCase
{
    const char* name;
    void (*plant)(const fs::path& record, const fs::path& outside);
};

const std::vector<BadRecordCase> kBadRecords = {
    {"CarriageReturn", [](const fs::path& record, const fs::path&) { writeFile(record, "release 2\r\n"); }},
    {"NoLineFeed", [](const fs::path& record, const fs::path&) { writeFile(record, "release 2"); }},
    {"LeadingZero", [](const fs::path& record, const fs::path&) { writeFile(record, "release 05\n"); }},
    {"NineteenDigits", [](const fs::path& record, const fs::path&) { writeFile(record, "release 1000000000000000000\n"); }},
    {"TwentyDigits", [](const fs::path& record, const fs::path&) { writeFile(record, "release 18446744073709551615\n"); }},
    {"Empty", [](const fs::path& record, const fs::path&) { writeFile(record, ""); }},
    {"OverItsCap", [](const fs::path& record, const fs::path&) { writeFile(record, "release 2\n" + std::string(64, ' ')); }},
    {"LinkToAGoodRecord",
     [](const fs::path& record, const fs::path& outside) {
         writeFile(outside, "release 1\n");
         fs::create_symlink(outside, record);
     }},
    {"Fifo", [](const fs::path& record, const fs::path&) { ::mkfifo(record.c_str(), 0644); }},
    {"Folder", [](const fs::path& record, const fs::path&) { fs::create_directory(record); }},
};

class SwitcherBadReleaseRecord : public SwitcherProgram, public ::testing::WithParamInterface<BadRecordCase>
{
protected:
    fs::path record() const { return m_app / "OpenglSwitcher.release"; }
    std::string recordAsItIs() const
    {
        const auto status = fs::symlink_status(record());
        return fs::is_symlink(status) ? "link" : fs::is_regular_file(status) ? readFile(record()) : "<not a file>";
    }
};

// A record that is there but not well formed says nothing about the floor: whatever would make a
// software module active is refused with an ERROR record and the record is left as it is; only a
// switch to the system's implementation still works.
TEST_P(SwitcherBadReleaseRecord, FailsClosedForAllButASwitchToSystem)
{
    GetParam().plant(record(), m_other / "record");
    const std::string before = recordAsItIs();
    const std::string statement = signedStatement(kModule, 4);
    ASSERT_FALSE(statement.empty());
    struct Attempt
    {
        const char* what;
        Files files;
        bool module;
        int exitCode;
        Files after;
    };
    const std::vector<Attempt> attempts = {
        {"signed module", {{"opengl32.dll", "old"}}, true, 15, {{"opengl32.dll", "old"}}},
        {"parked module activated", {{"opengl32software.dll", "parked"}}, false, 15, {{"opengl32software.dll", "parked"}}},
        {"active module parked", {{"opengl32.dll", "active"}}, false, 0, {{"opengl32software.dll", "active"}}},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        for (const char* name : {"opengl32.dll", "opengl32software.dll"})
            fs::remove(m_app / name);
        place(m_app, attempt.files);
        writeFile(modulePath(), kModule);
        writeFile(modulePath() + ".sig", statement);
        fs::remove(m_app / "OpenglSwitcher.log");
        const std::vector<std::string> arguments =
            attempt.module ? std::vector<std::string>{"--downloaded_module", modulePath(), "--switch"} : std::vector<std::string>{"--switch"};
        EXPECT_EQ(run(arguments, sha256Hex(kModule)), attempt.exitCode);
        Files now = moduleFiles(m_app, true);
        now.erase("OpenglSwitcher.release");
        EXPECT_EQ(now, attempt.after);
        EXPECT_EQ(recordAsItIs(), before) << "the record is never replaced by a lower number";
        if (attempt.exitCode != 0) {
            const std::string log = readFile(m_app / "OpenglSwitcher.log");
            EXPECT_NE(log.find("ERROR: the release record OpenglSwitcher.release in " + m_app.string() + " is not well formed"),
                      std::string::npos)
                << log;
            EXPECT_TRUE(fs::exists(modulePath()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, SwitcherBadReleaseRecord, ::testing::ValuesIn(kBadRecords),
                         [](const ::testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

struct FloorCase
{
    const char* name;
    const char* recorded;           // the record's content, or null for none
    std::optional<std::uint64_t> release;  // the release of the module's statement, or none
    bool statementForOtherBytes;
    bool listed;                    // the module's digest is in the trusted list
    int exitCode;
    const char* recordedAfter;
};

// The floor holds for every module, however it is trusted: a module without a statement counts as
// release 0. A module that goes in raises the record to its release and never lowers it.
const std::vector<FloorCase> kFloors = {
    {"ListedWithoutStatementAndNoRecord", nullptr, std::nullopt, false, true, 0, nullptr},
    {"ListedWithoutStatementOnReleaseZero", "release 0\n", std::nullopt, false, true, 0, "release 0\n"},
    {"ListedWithoutStatementBelowTheFloor", "release 5\n", std::nullopt, false, true, 6, "release 5\n"},
    {"ListedWithAnOlderStatement", "release 5\n", 4, false, true, 6, "release 5\n"},
    {"ListedWithAStatementForOtherBytes", "release 5\n", 7, true, true, 6, "release 5\n"},
    {"ListedWithANewerStatement", "release 5\n", 6, false, true, 0, "release 6\n"},
    {"SignedOlder", "release 5\n", 4, false, false, 6, "release 5\n"},
    {"SignedEqualReleaseOfOtherBytes", "release 5\n", 5, false, false, 0, "release 5\n"},
    {"SignedFarAbove", "release 5\n", 999999999999999999ull, false, false, 0, "release 999999999999999999\n"},
};

class SwitcherReleaseFloor : public SwitcherProgram, public ::testing::WithParamInterface<FloorCase>
{
};

TEST_P(SwitcherReleaseFloor, HoldsForEveryModule)
{
    const FloorCase& c = GetParam();
    place(m_app, {{"opengl32.dll", "old"}});
    if (c.recorded)
        writeFile(m_app / "OpenglSwitcher.release", c.recorded);
    writeFile(modulePath(), kModule);
    if (c.release) {
        const std::string statement = signedStatement(c.statementForOtherBytes ? kUntrusted : kModule, *c.release);
        ASSERT_FALSE(statement.empty());
        writeFile(modulePath() + ".sig", statement);
    }
    EXPECT_EQ(run({"--downloaded_module", modulePath(), "--switch"}, c.listed ? sha256Hex(kModule) : std::string()), c.exitCode)
        << readFile(m_app / "OpenglSwitcher.log");
    EXPECT_EQ(readFile(m_app / "opengl32.dll"), c.exitCode == 0 ? kModule : "old");
    EXPECT_EQ(fs::exists(m_app / "OpenglSwitcher.release"), c.recordedAfter != nullptr);
    if (c.recordedAfter) {
        EXPECT_EQ(readFile(m_app / "OpenglSwitcher.release"), c.recordedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Floors, SwitcherReleaseFloor, ::testing::ValuesIn(kFloors),
                         [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

// A copy of the module is readable by its owner only until it is verified and in place: a run
// stopped at any step leaves no copy that another user could read, and the module in place is
// readable by everyone, as a module that every user's programs load must be.
TEST_F(SwitcherProgram, CopiesArePrivateUntilVerifiedAndInPlace)
{
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        restore(m_app, {{"opengl32.dll", "old"}});
        writeFile(modulePath(), kModule);
        int code = 0;
        {
            ScopedEnv stop("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_string(step));
            code = run({"--downloaded_module", modulePath(), "--switch"});
        }
        ASSERT_TRUE(code == kStoppedForTest || code == 0) << code;
        for (const auto& entry : fs::directory_iterator(m_app)) {
            struct stat info;
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            if (entry.path().filename().string().rfind("opengl32.dll.new-", 0) == 0) {
                EXPECT_EQ(info.st_mode & 077, 0u) << entry.path();
            }
        }
        if (code == 0) {
            struct stat installed;
            ASSERT_EQ(::stat((m_app / "opengl32.dll").c_str(), &installed), 0);
            EXPECT_EQ(installed.st_mode & 0777, 0644u);
            break;
        }
        ASSERT_LT(step, 40);
    }
}

// A run that was killed leaves its copy; the next run clears it before it needs the room, even a
// run that is then refused or fails.
TEST_F(SwitcherProgram, ARunClearsWhatAKilledRunLeftBeforeItNeedsTheRoom)
{
    place(m_app, {{"opengl32.dll", "old"}});
    std::string leftover;
    for (int step = 1; leftover.empty(); ++step) {
        ASSERT_LT(step, 10);
        writeFile(modulePath(), kModule);
        ScopedEnv stop("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_string(step));
        ASSERT_EQ(run({"--downloaded_module", modulePath(), "--switch"}), kStoppedForTest);
        for (const auto& [name, content] : moduleFiles(m_app, true))
            if (name.rfind("opengl32.dll.new-", 0) == 0 && content == kModule)
                leftover = name;
    }
    writeFile(m_other / "tampered.dll", kUntrusted);
    EXPECT_EQ(run({"--downloaded_module", (m_other / "tampered.dll").string(), "--switch"}), 6);
    EXPECT_FALSE(fs::exists(m_app / leftover)) << "a refused run still clears what an earlier run left";
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32.dll", "old"}}));
}

// With little room on the folder's disk, copies that killed runs left would make every later
// install fail for want of space. Needs root for a small file system of its own.
TEST_F(SwitcherProgram, CopiesLeftByKilledRunsDoNotFillTheDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path small = m_root / "small";
    fs::create_directory(small);
    const std::uintmax_t programBytes = fs::file_size(program());
    const std::string module(400 * 1024, 'm');
    const std::string size = std::to_string((programBytes + 1000 * 1024) / 1024) + "k";
    if (std::system(("mount -t tmpfs -o size=" + size + " osa-small '" + small.string() + "'").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount
    {
        fs::path dir;
        ~Unmount() { std::system(("umount '" + dir.string() + "'").c_str()); }
    } unmount{small};
    fs::copy_file(program(), small / "OpenglSwitcher.exe");
    const std::string trusted = sha256Hex(module);
    const auto killedRun = [&](int step) {
        writeFile(modulePath(), module);
        ScopedEnv digests("OPENGL_SWITCHER_TRUSTED_SHA256", trusted);
        ScopedEnv stop("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_string(step));
        return runProgram(small / "OpenglSwitcher.exe", {"--downloaded_module", modulePath(), "--switch"}, small);
    };
    const auto hasCopy = [&] {
        for (const auto& [name, content] : moduleFiles(small, true))
            if (name.rfind("opengl32.dll.new-", 0) == 0)
                return true;
        return false;
    };
    int copyStep = 0;
    for (int step = 1; copyStep == 0; ++step) {
        ASSERT_LT(step, 10);
        ASSERT_EQ(killedRun(step), kStoppedForTest);
        if (hasCopy())
            copyStep = step;
    }
    // Two copies fit; a third beside them would not.
    ASSERT_EQ(killedRun(copyStep), kStoppedForTest);
    writeFile(modulePath(), module);
    ScopedEnv digests("OPENGL_SWITCHER_TRUSTED_SHA256", trusted);
    EXPECT_EQ(runProgram(small / "OpenglSwitcher.exe", {"--downloaded_module", modulePath(), "--switch"}, small), 0)
        << readFile(small / "OpenglSwitcher.log");
    std::vector<std::string> names;
    for (const auto& [name, content] : moduleFiles(small, true))
        names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"opengl32.dll"});
    EXPECT_TRUE(readFile(small / "opengl32.dll") == module);
}

struct CallerCase
{
    const char* name;
    // The module path, planted for a user who may or may not read it.
    std::string (*plant)(const fs::path& downloads, const fs::path& other);
    int exitCode;
};

constexpr uid_t kAskingUser = 65534;

// A file like /etc/shadow: in a folder everybody may enter, readable by root alone. Its bytes are
// listed as trusted, so only the reading rule can keep it out.
std::string plantSecret(const fs::path& other)
{
    const fs::path folder = other / "etc";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    writeFile(folder / "shadow", kModule);
    ::chmod((folder / "shadow").c_str(), 0600);
    return (folder / "shadow").string();
}

class SwitcherRunAsRoot : public SwitcherProgram, public ::testing::WithParamInterface<CallerCase>
{
protected:
    // The asking user must pass through every folder above its downloads, and the build folder may
    // lie in a private one (a checkout in a 0700 folder): these runs keep their folders in /tmp.
    void SetUp() override
    {
        ScopedEnv temporary("TMPDIR", "/tmp");
        SwitcherProgram::SetUp();
    }
};

// Run as root through the elevation helper for another user (PKEXEC_UID), the program opens the
// module and its statement as that user: what the user could not read is refused before a byte
// of it is copied, whatever links lead to it.
TEST_P(SwitcherRunAsRoot, ReadsOnlyWhatTheAskingUserCouldRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    // The user's own download folder, in folders everybody may pass through.
    for (const fs::path& dir : {m_root, m_other})
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(::chown(m_downloads.c_str(), kAskingUser, kAskingUser), 0);
    const std::string module = GetParam().plant(m_downloads, m_other);
    std::string moduleBytes;
    {
        std::ifstream in(module, std::ios::binary);
        moduleBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    place(m_app, {{"opengl32.dll", "old"}});
    ScopedEnv caller("PKEXEC_UID", std::to_string(kAskingUser));
    EXPECT_EQ(run({"--downloaded_module", module, "--switch"}, sha256Hex(moduleBytes)), GetParam().exitCode)
        << readFile(m_app / "OpenglSwitcher.log");
    const Files after = moduleFiles(m_app, true);
    if (GetParam().exitCode == 0) {
        EXPECT_EQ(after, (Files{{"opengl32.dll", moduleBytes}}));
        EXPECT_FALSE(fs::exists(module)) << "the user's module is removed once it is in place";
    } else {
        EXPECT_EQ(after, (Files{{"opengl32.dll", "old"}})) << "nothing of the file reached the folder";
        EXPECT_TRUE(fs::exists(module));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Callers, SwitcherRunAsRoot,
    ::testing::Values(
        CallerCase{"TheUsersOwnModule",
                   [](const fs::path& downloads, const fs::path&) {
                       const fs::path module = downloads / "opengl32software_win64.dll";
                       writeFile(module, kModule);
                       ::chown(module.c_str(), kAskingUser, kAskingUser);
                       return module.string();
                   },
                   0},
        CallerCase{"SystemSecret", [](const fs::path&, const fs::path& other) { return plantSecret(other); }, 5},
        CallerCase{"SystemSecretThroughALinkedStagingFolder",
                   [](const fs::path& downloads, const fs::path& other) {
                       const fs::path secret = plantSecret(other);
                       fs::create_directory_symlink(secret.parent_path(), downloads / "stage");
                       return (downloads / "stage" / secret.filename()).string();
                   },
                   5},
        CallerCase{"RootsPrivateFileInTheUsersFolder",
                   [](const fs::path& downloads, const fs::path&) {
                       const fs::path module = downloads / "root-only.dll";
                       writeFile(module, kModule);
                       ::chmod(module.c_str(), 0600);
                       return module.string();
                   },
                   5},
        CallerCase{"ReadableFileInAFolderTheUserCannotEnter",
                   [](const fs::path&, const fs::path& other) {
                       fs::create_directory(other / "closed");
                       ::chmod((other / "closed").c_str(), 0700);
                       writeFile(other / "closed" / "module.dll", kModule);
                       ::chmod((other / "closed" / "module.dll").c_str(), 0644);
                       return (other / "closed" / "module.dll").string();
                   },
                   5}),
    [](const ::testing::TestParamInfo<CallerCase>& info) { return std::string(info.param.name); });

} // namespace
