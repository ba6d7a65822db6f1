// Host file calls: Windows paths over the machine's folders, the open
// dispositions and their errors, reading, writing, seeking, and injected
// failures.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fs/files.h"
#include "host/kernel/errors.h"
#include "host/kernel/handles.h"
#include "host/kernel/process.h"
#include "support/support.h"

namespace {

using support::TempDir;

// A folder with a few files of mixed case, the Windows form of its path
// (backslashes) and a clean fault list.
class FsFiles : public testing::Test {
protected:
    void SetUp() override {
        host::FsClearFaults();
        std::filesystem::create_directories(dir.path() / "Images" / "Sub");
        support::WriteFileText(dir / "Images/Pic.JPG", "picture");
        support::WriteFileText(dir / "Images/Sub/deep.txt", "deep");
        support::WriteFileText(dir / "a.txt", "lower");
        support::WriteFileText(dir / "A.TXT", "upper");
        support::WriteFileText(dir / "caf\xC3\xA9.txt", "utf8");  // café.txt on the machine
        win = dir.path().string();
        for (char& c : win) {
            if (c == '/') c = '\\';
        }
        win += '\\';
    }
    void TearDown() override { host::FsClearFaults(); }

    std::string Read(const std::string& path) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
        if (h == INVALID_HANDLE_VALUE) return "<" + std::to_string(GetLastError()) + ">";
        char buf[64] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(h, buf, sizeof buf - 1, &got, nullptr));
        EXPECT_TRUE(CloseHandle(h));
        return std::string(buf, got);
    }

    TempDir dir;
    std::string win;  // the folder as a Windows path ending in '\'
};

TEST_F(FsFiles, PathsResolveComponentByComponentIgnoringCase) {
    struct Case {
        std::string path;
        std::string content;
    };
    const Case cases[] = {
        {win + "Images\\Pic.JPG", "picture"},
        {win + "images\\pic.jpg", "picture"},
        {win + "IMAGES/sub\\DEEP.TXT", "deep"},
        {dir.prefix() + "images//Sub/deep.txt", "deep"},
        {"C:" + win + "Images\\Pic.JPG", "picture"},
        {"c:" + win + "Images\\Pic.JPG", "picture"},
        // "." and ".." are resolved by the text, and ".." stops at the root.
        {win + "Images\\Sub\\..\\.\\Pic.JPG", "picture"},
        {win + "nowhere\\..\\a.txt", "lower"},
        {"C:\\..\\..\\" + win.substr(1) + "a.txt", "lower"},
        // The exact name wins; a name of neither case takes the first in byte order.
        {win + "a.txt", "lower"},
        {win + "A.TXT", "upper"},
        {win + "a.TXT", "upper"},
        // Windows-1252 names reach UTF-8 names, in either case.
        {win + "caf\xE9.txt", "utf8"},
        {win + "CAF\xC9.TXT", "utf8"},
        // Missing pieces: a missing file, a missing folder on the way, another drive.
        {win + "nothing.txt", "<" + std::to_string(ERROR_FILE_NOT_FOUND) + ">"},
        {win + "nowhere\\Pic.JPG", "<" + std::to_string(ERROR_PATH_NOT_FOUND) + ">"},
        {"D:" + win + "Images\\Pic.JPG", "<" + std::to_string(ERROR_PATH_NOT_FOUND) + ">"},
        // A folder cannot be opened as a file.
        {win + "images", "<" + std::to_string(ERROR_ACCESS_DENIED) + ">"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.path), c.content) << c.path;
    }
    EXPECT_EQ(host::FsResolvePath((win + "IMAGES\\pic.jpg").c_str()), dir.prefix() + "Images/Pic.JPG");
    EXPECT_EQ(host::FsResolvePath((win + "Images\\new.txt").c_str()), dir.prefix() + "Images/new.txt");
    EXPECT_EQ(host::FsResolvePath("C:\\"), "/");
}

TEST_F(FsFiles, CreatedNamesAreWrittenAsUtf8) {
    std::string path = win + "IMAGES\\\x80uro.txt";  // the euro sign in Windows-1252
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images" / "\xE2\x82\xACuro.txt"));
}

// Every name the machine gives the program opens again when handed back:
// in the code page where it can be, in the reversible form otherwise.
TEST_F(FsFiles, NamesTheMachineGivesOpenAgain) {
    const std::filesystem::path folder = dir.path() / "jos\xC3\xA9" / "\xE6\x97\xA5\xE6\x9C\xAC";  // josé/日本
    std::filesystem::create_directories(folder);
    support::WriteFileText(folder / "donn\xC3\xA9\xE6\x97\xA5.txt", "data");  // données日.txt
    support::WriteFileText(folder / "bad\xFF.txt", "raw");                        // not UTF-8

    // The program's own folder, from its module file name.
    host::SetModuleFileName((folder / "player").string());
    char module[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(0, module, MAX_PATH), 0u);
    std::string programFolder(module);
    programFolder.erase(programFolder.rfind('\\') + 1);
    EXPECT_NE(programFolder.find("jos\xE9\\"), std::string::npos) << programFolder;  // é in the code page
    EXPECT_EQ(Read(programFolder + "DONN\xC9\x81\xE6\x97\xA5.TXT"), "data");

    // A path on the command line.
    std::string argument = (folder / "bad\xFF.txt").string();
    char program[] = "player";
    char* argv[] = {program, argument.data(), nullptr};
    host::RunWinMain(2, argv, [](HINSTANCE, HINSTANCE, char*, int) { return 0; });
    std::string commandLine = GetCommandLineA();
    EXPECT_EQ(Read(commandLine.substr(commandLine.find(' ') + 1)), "raw");

    // Every listed name.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((programFolder + "*.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> contents;
    do {
        contents.push_back(Read(programFolder + data.cFileName));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(contents, (std::vector<std::string>{"raw", "data"}));

    // What the program writes under such a name reaches the machine's name.
    std::string created = programFolder + "new\x81\xE6\x97\xA5.txt";
    HANDLE h = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(folder / "new\xE6\x97\xA5.txt"));
}

// Reading a FIFO, a device or a socket would block or never end: only
// regular files open, and the others fail as a folder does.
TEST_F(FsFiles, OnlyRegularFilesOpen) {
    const std::string fifo = (dir.path() / "x.jpg").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string socket = (dir.path() / "s.jpg").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, socket, std::string("/dev/null"), std::string("/dev/zero"), win + "Images"}) {
        for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
            HANDLE h = CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, 0);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << path;
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << path;
        }
    }
    close(fd);
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(FsFiles, DispositionsAndTheirErrors) {
    struct Case {
        const char* what;
        bool exists;
        DWORD access, disposition;
        bool opens;
        DWORD error;
        std::string after;  // file content afterwards ("-" for no file)
    };
    const Case cases[] = {
        {"create new, missing", false, GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"create new, existing", true, GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"create always, existing", true, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"create always, missing", false, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"open existing, missing", false, GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {"open always, existing", true, GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"open always, missing", false, GENERIC_READ, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"truncate existing", true, GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate, missing", false, GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {"truncate without write access", true, GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER,
         "old"},
        {"unknown disposition", true, GENERIC_READ, 9, false, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "f.bin");
        if (c.exists) support::WriteFileText(dir / "f.bin", "old");
        HANDLE h = CreateFileA((win + "f.bin").c_str(), c.access, 0, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, 0);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        if (c.after == "-") {
            EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));
        } else {
            EXPECT_EQ(support::ReadFileBytes(dir / "f.bin"),
                      std::vector<std::uint8_t>(c.after.begin(), c.after.end()));
        }
    }
}

TEST_F(FsFiles, ReadWriteSeekAndSize) {
    HANDLE h = CreateFileA((win + "data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);

    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "789");
    // At the end: success with nothing read.
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // Before the start fails and keeps the position; past the end is allowed
    // and a write there extends the file with zeros.
    EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(h, 12, nullptr, FILE_BEGIN), 12u);
    ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), 13u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The high word: an unsigned 32-bit position.
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));

    auto bytes = support::ReadFileBytes(dir / "data.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("0123456789\0\0x", 13));
}

TEST_F(FsFiles, AccessIsCheckedAndClosedHandlesAreGone) {
    int before = host::FsOpenHandleCount();
    HANDLE reader = CreateFileA((win + "a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(host::FsIsFileHandle(reader));
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(FlushFileBuffers(reader));

    HANDLE writer = CreateFileA((win + "w.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char buf[4];
    EXPECT_FALSE(ReadFile(writer, buf, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(host::FsOpenHandleCount(), before + 2);

    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_TRUE(CloseHandle(writer));
    EXPECT_EQ(host::FsOpenHandleCount(), before);
    EXPECT_FALSE(CloseHandle(reader));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReadFile(reader, buf, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(reader, nullptr), INVALID_FILE_SIZE);
}

TEST_F(FsFiles, DeleteAndCreateFolders) {
    EXPECT_TRUE(DeleteFileA((win + "A.TXT").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "A.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
    // Now the name finds a.txt, as on a case-insensitive file system.
    EXPECT_TRUE(DeleteFileA((win + "A.TXT").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_FALSE(DeleteFileA((win + "missing.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA((win + "images").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    EXPECT_TRUE(CreateDirectoryA((win + "images\\New").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Images" / "New"));
    EXPECT_FALSE(CreateDirectoryA((win + "IMAGES\\new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA((win + "none\\New").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FsFiles, RenameReplacesOnlyWhenAsked) {
    support::WriteFileText(dir / "new.tmp", "new");
    EXPECT_FALSE(MoveFileExA((win + "new.tmp").c_str(), (win + "a.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read(win + "a.txt"), "lower");
    EXPECT_TRUE(MoveFileExA((win + "new.tmp").c_str(), (win + "a.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read(win + "a.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.tmp"));
    EXPECT_TRUE(MoveFileExA((win + "a.txt").c_str(), (win + "fresh.txt").c_str(), 0));
    EXPECT_EQ(Read(win + "fresh.txt"), "new");
    EXPECT_FALSE(MoveFileExA((win + "gone.txt").c_str(), (win + "x.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileExA((win + "Images").c_str(), (win + "x").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA((win + "fresh.txt").c_str(), (win + "Images").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FsFiles, RenameRefusesToReplaceAReadOnlyFile) {
    support::WriteFileText(dir / "new.tmp", "new");
    std::filesystem::permissions(dir / "a.txt", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_FALSE(MoveFileExA((win + "new.tmp").c_str(), (win + "a.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(win + "a.txt"), "lower");
    EXPECT_EQ(Read(win + "new.tmp"), "new");
    // Writable again, it is replaced.
    std::filesystem::permissions(dir / "a.txt", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(MoveFileExA((win + "new.tmp").c_str(), (win + "a.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read(win + "a.txt"), "new");
}

TEST_F(FsFiles, FlushWritesThroughAndCanBeMadeToFail) {
    HANDLE h = CreateFileA((win + "a.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushFileBuffers(h));
    host::FsAddFault({host::FsOp::Flush, "a.txt", 0, 1, -1, ERROR_WRITE_FAULT});
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    h = CreateFileA((win + "a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FsFiles, InjectedOpenReadAndWriteFailures) {
    // Open: the second open of files named like "Pic" fails, others pass.
    host::FsAddFault({host::FsOp::Open, "Pic.JPG", 1, 1, -1, ERROR_SHARING_VIOLATION});
    EXPECT_EQ(Read(win + "images\\pic.jpg"), "picture");
    EXPECT_EQ(Read(win + "a.txt"), "lower");
    EXPECT_EQ(Read(win + "images\\pic.jpg"), "<" + std::to_string(ERROR_SHARING_VIOLATION) + ">");
    EXPECT_EQ(Read(win + "images\\pic.jpg"), "picture");

    // Read: one short read of 3 bytes, then a failing one, then normal.
    host::FsClearFaults();
    host::FsAddFault({host::FsOp::Read, "", 0, 1, 3});
    host::FsAddFault({host::FsOp::Read, "", 0, 1, -1, ERROR_READ_FAULT});
    HANDLE h = CreateFileA((win + "Images\\Pic.JPG").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "pic");
    EXPECT_FALSE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "ture");
    CloseHandle(h);

    // Write: every write short by design (at most 2 bytes) until cleared.
    host::FsClearFaults();
    host::FsAddFault({host::FsOp::Write, "out.bin", 0, -1, 2});
    h = CreateFileA((win + "out.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(WriteFile(h, "ghijkl", 6, &n, nullptr));
    EXPECT_EQ(n, 2u);
    host::FsClearFaults();
    ASSERT_TRUE(WriteFile(h, "mn", 2, &n, nullptr));
    CloseHandle(h);
    auto bytes = support::ReadFileBytes(dir / "out.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abghmn");
}

TEST(FsDrives, LogicalDrivesAndErrorMode) {
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
    host::FsSetLogicalDrives((1u << 0) | (1u << 2) | (1u << 25));
    EXPECT_EQ(GetLogicalDrives(), 0x2000005u);
    host::FsSetLogicalDrives(1u << 2);

    UINT first = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(first), SEM_FAILCRITICALERRORS);
}

}  // namespace
