#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <spawn.h>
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
    for (const char* prefix : {"opengl32.dll.old-", "opengl32software.dll.old-", "opengl32.dll.new-"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The module files of a directory; the program itself and its log are not part of an arrangement.
Files moduleFiles(const fs::path& dir, bool withLeftovers = false)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "OpenglSwitcher.exe" || name == "OpenglSwitcher.log")
            continue;
        if (!withLeftovers && isLeftoverName(name))
            continue;
        files[name] = fs::is_symlink(entry.symlink_status()) ? "link:" + fs::read_symlink(entry.path()).string() : readFile(entry.path());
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

int runProgram(const fs::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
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
        return runProgram(program(), arguments);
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

// Stopping after every step must leave the old or the new arrangement; running the command
// again from the old one completes it, and later runs clear whatever was left aside.
TEST_P(SwitcherForms, InterruptedAfterAnyStepLeavesOldOrNewArrangement)
{
    const FormCase& c = GetParam();
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        for (const auto& entry : fs::directory_iterator(m_app))
            if (entry.path().filename() != "OpenglSwitcher.exe")
                fs::remove(entry.path());
        place(m_app, c.before);
        writeFile(modulePath(), kModule);
        int code = 0;
        {
            ScopedEnv stop("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP", std::to_string(step));
            code = run(formArguments(c, modulePath(), badDll()));
        }
        ASSERT_TRUE(code == kStoppedForTest || code == 0) << code;
        // Every form that changes something takes at least one step, so the first stop must hit.
        ASSERT_TRUE(step > 1 || c.before == c.after || code == kStoppedForTest);
        const Files now = moduleFiles(m_app);
        ASSERT_TRUE(now == c.before || now == c.after);
        if (now == c.before) {
            if (!fs::exists(modulePath()))
                writeFile(modulePath(), kModule);
            EXPECT_EQ(run(formArguments(c, modulePath(), badDll())), 0);
            EXPECT_EQ(moduleFiles(m_app), c.after);
        }
        const Files settled = moduleFiles(m_app);
        EXPECT_EQ(run({"--switch"}), 0);
        EXPECT_EQ(run({"--switch"}), 0);
        for (const auto& [name, content] : moduleFiles(m_app, true))
            EXPECT_FALSE(isLeftoverName(name)) << name;
        if (code == 0)
            break;
        ASSERT_LT(step, 10);
    }
}

TEST_F(SwitcherProgram, LeftoversFromEarlierRunsAreRemoved)
{
    place(m_app, {{"opengl32.dll", "soft"},
                  {"opengl32.dll.old-1", "moved aside"},
                  {"opengl32.dll.old-7", "moved aside"},
                  {"opengl32software.dll.old-2", "moved aside"},
                  {"opengl32.dll.new-3", "half copied"},
                  {"opengl32.dll.older", "not ours"},
                  {"notes.txt", "not ours"}});
    EXPECT_EQ(run({"--switch"}), 0);
    EXPECT_EQ(moduleFiles(m_app, true), (Files{{"opengl32software.dll", "soft"}, {"opengl32.dll.older", "not ours"}, {"notes.txt", "not ours"}}));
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

TEST_F(SwitcherProgram, LogStaysSmall)
{
    writeFile(m_app / "OpenglSwitcher.log", std::string(200 * 1024, 'x'));
    EXPECT_EQ(run({"--switch"}), 0);
    const auto size = fs::file_size(m_app / "OpenglSwitcher.log");
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 64u * 1024u);
}

} // namespace
