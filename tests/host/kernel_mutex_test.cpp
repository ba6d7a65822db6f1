#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>

#include "host/fs/files.h"
#include "host/kernel/clock.h"
#include "host/kernel/errors.h"
#include "host/kernel/handles.h"
#include "host/kernel/sync.h"
#include "host/kernel/time.h"
#include "support/child_entry.h"
#include "support/support.h"

namespace {

TEST(KernelMutex, RecursiveOwnershipBelongsToOneThread) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);  // owned twice now

    auto otherTry = [m] {
        DWORD result = 0, error = 0;
        BOOL released = TRUE;
        std::thread([&] {
            result = WaitForSingleObject(m, 0);
            released = ReleaseMutex(m);
            error = GetLastError();
        }).join();
        return std::tuple(result, released, error);
    };
    EXPECT_EQ(otherTry(), std::tuple(WAIT_TIMEOUT, FALSE, ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(otherTry(), std::tuple(WAIT_TIMEOUT, FALSE, ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    // Free now: another thread takes it (and its release succeeds).
    EXPECT_EQ(std::get<0>(otherTry()), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(m));
}

TEST(KernelMutex, TimedWaitUsesTheHostClockAndReleaseWakesWaiters) {
    host::VirtualClockScope clock(0);
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(m, 0u);
    DWORD timedOut = 0, later = 0;
    DWORD wokeAtMs = 0;
    std::latch registered(1);
    std::thread waiter([&] {
        host::ManagedThread managed;
        registered.count_down();
        timedOut = WaitForSingleObject(m, 100);
        later = WaitForSingleObject(m, INFINITE);
        wokeAtMs = DWORD(host::ClockNowNs() / host::kNsPerMs);
        ReleaseMutex(m);
    });
    registered.wait();
    Sleep(250);
    ReleaseMutex(m);
    waiter.join();
    EXPECT_EQ(timedOut, WAIT_TIMEOUT);
    EXPECT_EQ(later, WAIT_OBJECT_0);
    EXPECT_EQ(wokeAtMs, 250u);
    EXPECT_TRUE(CloseHandle(m));
}

TEST(KernelMutex, BadHandles) {
    EXPECT_EQ(WaitForSingleObject(0x1234u, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(0x1234u));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    int open = host::HandleCount();
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_EQ(host::HandleCount(), open - 1);
    EXPECT_FALSE(CloseHandle(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
    int dummy = 0;
    EXPECT_EQ(CreateMutexA(&dummy, FALSE, nullptr), 0u);
}

TEST(KernelHandles, CloseHandleAlsoClosesFiles) {
    support::TempDir dir;
    std::string path = dir.prefix() + "f.bin";
    int before = host::FsOpenHandleCount();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(host::FsOpenHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(host::FsOpenHandleCount(), before);
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- named mutexes across processes -----------------------------------------

constexpr const char* kFolderVariable = "KALIDOR_TEST_MUTEX_FOLDER";
constexpr const char* kName = "KalidorTestMutex";

// Runs in a child process of this test program: creates the named mutex,
// prints "state=exists" or "state=new" and, with `keep`, ends without closing
// its handle.
int ChildCreate(bool keep) {
    const char* folder = std::getenv(kFolderVariable);
    if (!folder) return 3;
    host::SetNamedObjectFolder(folder);
    HANDLE m = CreateMutexA(nullptr, FALSE, kName);
    if (m == 0) return 4;
    std::printf("state=%s\n", GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "new");
    std::fflush(stdout);
    if (keep) _exit(0);  // the process ends holding the mutex
    CloseHandle(m);
    return 0;
}

const support::ChildEntry kKeep("mutex-keep", [] { return ChildCreate(true); });
const support::ChildEntry kClose("mutex-close", [] { return ChildCreate(false); });

// What the child saw: "exists", "new", or what went wrong.
std::string RunChild(bool keep) {
    support::ToolRun run = support::RunTool(support::ChildCommand(keep ? "mutex-keep" : "mutex-close"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (run.out.find("state=exists") != std::string::npos) return "exists";
    if (run.out.find("state=new") != std::string::npos) return "new";
    return "none: " + run.out;
}

TEST(KernelNamedMutex, AnotherLiveProcessHoldingTheNameIsSeen) {
    support::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    setenv(kFolderVariable, dir.path().c_str(), 1);
    host::SetNamedObjectFolder(dir.path().string());

    // Nobody holds it; a process that ended holding it releases it.
    EXPECT_EQ(RunChild(false), "new");
    EXPECT_EQ(RunChild(true), "new");

    HANDLE mine = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(RunChild(false), "exists");

    // The same name again in this process: the same mutex, already existing.
    HANDLE again = CreateMutexA(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // this thread owns it
    ReleaseMutex(again);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(RunChild(false), "exists");

    ReleaseMutex(mine);
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_EQ(RunChild(false), "new");

    host::SetNamedObjectFolder("");
    unsetenv(kFolderVariable);
}

TEST(KernelNamedMutex, AFolderOthersMayWriteToIsRefused) {
    support::TempDir dir;
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_all);
    host::SetNamedObjectFolder(dir.path().string());
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Nor is a lock file reached through a link.
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::create_symlink(dir / "elsewhere", host::NamedObjectPath(kName));
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), 0u);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    host::SetNamedObjectFolder("");
}

TEST(KernelNamedMutex, NamesStayInsideTheFolder) {
    host::SetNamedObjectFolder("/run/x");
    EXPECT_EQ(host::NamedObjectPath("../a b/Global\\c"), "/run/x/mutex-%2E%2E%2Fa%20b%2FGlobal%5Cc");
    host::SetNamedObjectFolder("");
    // By default the names live in the folder the environment gives: every
    // test process has one of its own, which its children inherit.
    const char* own = std::getenv("KALIDOR_OBJECT_FOLDER");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(host::NamedObjectPath("a"), std::string(own) + "/mutex-a");
}

}  // namespace
