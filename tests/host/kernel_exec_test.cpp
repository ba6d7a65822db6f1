#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel/process.h"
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

// A name without a folder is looked for in the program's folder, then the
// current folder, then PATH; each found program writes where it lies into
// the file its argument names. Run in a child process, which may change its
// current folder and waits for the program it started.
TEST(KernelExec, NamesWithoutAFolderAreFoundInTheProgramsFolderThenTheCurrentOneThenPath) {
    support::TempDir dir;
    const std::filesystem::path own = dir / "own", current = dir / "current";
    std::filesystem::create_directory(own);
    std::filesystem::create_directory(current);
    auto place = [](const std::filesystem::path& folder, const std::string& name) {
        const std::filesystem::path file = folder / name;
        support::WriteFileText(file, "#!/bin/sh\necho " + folder.filename().string() + " > \"$1\"\n");
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
    };
    place(own, "both");
    place(own, "ownonly");
    place(current, "both");
    place(current, "currentonly");
    struct Case {
        const char* name;
        const char* foundIn;
    };
    const Case cases[] = {{"ownonly", "own"}, {"currentonly", "current"}, {"both", "own"}};
    for (const Case& c : cases) {
        const std::filesystem::path said = dir / (std::string(c.name) + ".said");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::SetModuleFileName((own / "kalidor").string());
            if (chdir(current.c_str()) != 0) _exit(100);
            const UINT result = WinExec((std::string(c.name) + " " + said.string()).c_str(), 1);
            int status = 0;
            if (result == 33) wait(&status);
            _exit(int(result));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 33) << c.name;
        EXPECT_EQ(support::ReadFileText(said), std::string(c.foundIn) + "\n") << c.name;
    }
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
