#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/shell/exec.h"
#include "support/support.h"

namespace {

// The started program runs on its own; wait (in real time) for its file.
bool AppearsSoon(const std::filesystem::path& file) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(KernelExec, SplitsLikeThePlatform) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -nohome \"http://a/b c\"",
         {"C:\\Program Files\\x.exe", "-nohome", "http://a/b c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"a\\\\b \\\"q\\\" \\\\\"x y\"", {"a\\\\b", "\"q\"", "\\x y"}},
        {"\"\" end", {"", "end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(host::SplitCommandLine(c.line), c.words) << c.line;
}

TEST(KernelExec, StartsWithoutAShell) {
    ASSERT_TRUE(support::RequireTool("touch"));
    support::TempDir dir;
    // A shell would split at the blank, expand $(...) and run what follows ';'.
    std::string odd = dir.prefix() + "a b;$(echo x)";
    std::string line = "touch \"" + odd + "\"";
    EXPECT_EQ(WinExec(line.c_str(), 1), 33u);
    EXPECT_TRUE(AppearsSoon(odd));
    EXPECT_FALSE(std::filesystem::exists(dir.prefix() + "a"));
    EXPECT_FALSE(std::filesystem::exists(dir.prefix() + "x"));

    // A program named by a Windows path is found on the host's file system.
    ASSERT_TRUE(support::RequireTool("/usr/bin/touch"));
    std::string windows = "C:\\USR\\bin\\touch " + dir.prefix() + "w";
    EXPECT_EQ(WinExec(windows.c_str(), 1), 33u);
    EXPECT_TRUE(AppearsSoon(dir / "w"));
}

TEST(KernelExec, FailuresAreSmallResults) {
    EXPECT_EQ(WinExec("", 1), 0u);
    EXPECT_EQ(WinExec("kalidor-no-such-program --x", 1), 2u);
    EXPECT_EQ(WinExec("/nonexistent/prog", 1), 2u);
    support::TempDir dir;
    support::WriteFileText(dir / "plain", "not a program");  // not executable
    EXPECT_LE(WinExec((dir.prefix() + "plain").c_str(), 1), 31u);
}

// A folder on PATH that the user cannot search (another user's folder) is
// passed over: a program found nowhere is "not found", one found in a later
// folder starts. Root searches every folder, so the check runs as an
// ordinary user in a child process.
TEST(KernelExec, UnsearchableFoldersOnThePathAreSkipped) {
    support::TempDir dir;
    const std::filesystem::path closed = dir / "closed";
    std::filesystem::create_directory(closed);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = closed.string() + ":/usr/bin:/bin";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        setenv("PATH", path.c_str(), 1);
        const UINT missing = WinExec("kalidor-no-such-program", 1);
        const UINT present = WinExec("true", 1);
        _exit(int(missing * 10 + (present == 33 ? 1 : 0)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 21);  // 2 for the missing one, started the other
    chmod(closed.c_str(), 0700);
}

TEST(KernelExec, BrowserGetsTheLinkAsOneArgument) {
    ASSERT_TRUE(support::RequireTool("touch"));
    std::string command;
    EXPECT_TRUE(host::BrowserLookup(&command));
    EXPECT_EQ(command, "xdg-open");

    support::TempDir dir;
    host::SetBrowserProgram(std::string("touch"));
    std::string link = dir.prefix() + "page.html?q=\"1 2\"&x=$(id)";
    EXPECT_EQ(host::OpenInBrowser(link.c_str()), 33u);
    EXPECT_TRUE(AppearsSoon(link));
    // A link that the browser would take for an option is refused.
    for (const char* option : {"-", "--version", "-r/etc/passwd"}) EXPECT_EQ(host::OpenInBrowser(option), 2u) << option;

    host::SetBrowserProgram(std::nullopt);
    EXPECT_FALSE(host::BrowserLookup(&command));
    EXPECT_LE(host::OpenInBrowser("http://example.invalid/"), 31u);
    host::ResetBrowserProgram();
}

}  // namespace
