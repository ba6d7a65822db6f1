#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/kernel/cpu.h"
#include "host/kernel/errors.h"
#include "host/kernel/modules.h"
#include "host/kernel/process.h"

namespace {

std::string gSeenCommandLine;
HINSTANCE gSeenInstance = 0;

int FakeWinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
    gSeenInstance = instance;
    gSeenCommandLine = commandLine;
    return 42;
}

TEST(KernelProcess, CommandLineKeepsTheLaunchersQuotesAndWinMainGivesTheExitCode) {
    char program[] = "/opt/kalidor/player";
    char stub[] = "-stub";
    char data[] = "C:\\shows\\data.bin,\"/s\"";
    char* argv[] = {program, stub, data, nullptr};
    EXPECT_EQ(host::RunWinMain(3, argv, FakeWinMain), 42);
    EXPECT_EQ(gSeenCommandLine, "-stub C:\\shows\\data.bin,\"/s\"");
    EXPECT_EQ(gSeenInstance, host::kProgramInstance);
    EXPECT_STREQ(GetCommandLineA(), "/opt/kalidor/player -stub C:\\shows\\data.bin,\"/s\"");
    EXPECT_EQ(GetModuleHandleA(nullptr), host::kProgramInstance);

    // RunWinMain takes the module file name from the running program.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string expected = "C:";
    for (char c : self) expected += c == '/' ? '\\' : c;
    char name[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(0, name, MAX_PATH), DWORD(expected.size()));
    EXPECT_EQ(std::string(name), expected);
}

TEST(KernelProcess, AnEnvironmentPathStandsForTheProgram) {
    // A package folder can be the program's folder: play.sh names a file in it.
    ::setenv("KALIDOR_PROGRAM_PATH", "/home/user/demo/kalidor", 1);
    char program[] = "/opt/kalidor/player";
    char* argv[] = {program, nullptr};
    host::RunWinMain(1, argv, FakeWinMain);
    ::unsetenv("KALIDOR_PROGRAM_PATH");
    char name[MAX_PATH];
    GetModuleFileNameA(0, name, MAX_PATH);
    EXPECT_STREQ(name, "C:\\home\\user\\demo\\kalidor");
}

TEST(KernelProcess, ModuleFileNameIsSettableAndTruncatedSafely) {
    host::SetModuleFileName("/srv/show/kalidor.exe");
    char name[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(host::kProgramInstance, name, MAX_PATH), 23u);
    EXPECT_STREQ(name, "C:\\srv\\show\\kalidor.exe");
    host::SetModuleFileName("D:\\Data\\k.exe");
    EXPECT_EQ(GetModuleFileNameA(0, name, MAX_PATH), 13u);
    EXPECT_STREQ(name, "D:\\Data\\k.exe");

    char small[6];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetModuleFileNameA(0, small, sizeof small), 5u);
    EXPECT_STREQ(small, "D:\\Da");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetModuleFileNameA(0x1234, name, MAX_PATH), 0u);
}

TEST(KernelProcess, VersionDefaultsToNtFiveAndIsConfigurable) {
    EXPECT_EQ(GetVersion(), 0x0A280105u);
    host::SetVersion(0xC0000A04u);  // a 9x system, 4.10
    EXPECT_EQ(GetVersion(), 0xC0000A04u);
    host::SetVersion(0x0A280105u);
}

int gEntryCalls = 0;
void TestEntry() { ++gEntryCalls; }

TEST(KernelModules, LibrariesAndEntriesSwitchOnAndOff) {
    host::ModuleRegisterEntry("KALTEST.DLL", "TestCreate", &TestEntry);
    // Case-insensitive names, ".dll" implied.
    HMODULE lib = LoadLibraryA("kaltest");
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(LoadLibraryA("KALTEST.DLL"), lib);
    EXPECT_EQ(host::ModuleLoadCount("KalTest.dll"), 2);
    FARPROC entry = GetProcAddress(lib, "TestCreate");
    ASSERT_NE(entry, nullptr);
    int calls = gEntryCalls;
    entry();
    EXPECT_EQ(gEntryCalls, calls + 1);
    EXPECT_EQ(GetProcAddress(lib, "TestEnumerate"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    host::ModuleSetEntryPresent("kaltest.dll", "TestCreate", false);
    EXPECT_EQ(GetProcAddress(lib, "TestCreate"), nullptr);
    host::ModuleSetLibraryPresent("KALTEST.DLL", false);
    EXPECT_EQ(LoadLibraryA("KALTEST.DLL"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    host::ModuleResetSwitches();
    EXPECT_EQ(GetProcAddress(lib, "TestCreate"), entry);

    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(FreeLibrary(lib));
    EXPECT_EQ(host::ModuleLoadCount("KALTEST.DLL"), 0);

    // A library nobody provides is absent.
    EXPECT_EQ(LoadLibraryA("KALNONE.DLL"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(KernelModules, TheKernelsOwnLibrariesArePresent) {
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    ASSERT_NE(kernel, 0u);
    auto isDebuggerPresent = reinterpret_cast<BOOL (*)()>(GetProcAddress(kernel, "IsDebuggerPresent"));
    ASSERT_NE(isDebuggerPresent, nullptr);
    host::SetDebuggerPresent(true);
    EXPECT_TRUE(isDebuggerPresent());
    host::SetDebuggerPresent(false);
    EXPECT_FALSE(isDebuggerPresent());
    host::SetDebuggerPresent(std::nullopt);
    EXPECT_FALSE(IsDebuggerPresent());  // the tests run without a tracer
    FreeLibrary(kernel);

    HMODULE shell = LoadLibraryA("SHELL32");
    ASSERT_NE(shell, 0u);
    auto fileOperation = reinterpret_cast<int (*)(void*)>(GetProcAddress(shell, "SHFileOperationA"));
    ASSERT_NE(fileOperation, nullptr);
    EXPECT_NE(fileOperation(nullptr), 0);  // reports failure, does nothing
    FreeLibrary(shell);
}

}  // namespace
