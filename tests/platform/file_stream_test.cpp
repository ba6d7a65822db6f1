// FileStream: memory streams, disk streams and their driver tables.
#include <cstring>
#include <set>

#include "host/kernel/modules.h"
#include "platform/util.h"
#include "platform_fixture.h"

namespace {

using FileStreams = PlatformTest;

// A memory stream holding `text`, positioned at its end.
FileStream* MemWith(const std::string& text) {
    FileStream* s = FileNewMemStream();
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(StreamWrite(s, text.data(), std::int32_t(text.size())), std::int32_t(text.size()));
    return s;
}

std::string Content(FileStream* s) { return std::string(reinterpret_cast<char*>(s->data), std::size_t(s->size)); }

TEST_F(FileStreams, MemorySeekClampsAndRefusesNegativeTargets) {
    FileStream* s = MemWith("0123456789");
    struct Case {
        std::int32_t distance;
        std::int16_t whence;
        std::int32_t result, position;
    };
    const Case cases[] = {
        {4, 0, 4, 4},   {-1, 0, -1, 4}, {20, 0, 10, 10}, {-3, 1, 7, 7}, {-8, 1, -1, 7},
        {13, 1, 10, 10}, {0, 2, 10, 10}, {3, 2, 7, 7},   {11, 2, -1, 7}, {5, 9, 5, 5},  // unknown whence: from the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << "," << c.whence);
        EXPECT_EQ(StreamSeek(s, c.distance, c.whence), c.result);
        EXPECT_EQ(s->position, c.position);
    }
    StreamClose(s);
}

TEST_F(FileStreams, MemoryReadsStopAtTheEnd) {
    FileStream* s = MemWith("0123456789");
    char buf[16] = {};
    StreamSeek(s, 6, 0);
    EXPECT_EQ(StreamRead(s, buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(StreamRead(s, buf, 10), 0);
    EXPECT_EQ(StreamRead(s, nullptr, 1), -1);
    EXPECT_EQ(StreamRead(s, buf, -1), -1);
    StreamClose(s);
}

TEST_F(FileStreams, MemoryWritesOverwriteThenAppend) {
    FileStream* s = MemWith("0123456789");
    StreamSeek(s, 8, 0);
    EXPECT_EQ(StreamWrite(s, "abcdef", 6), 6);
    EXPECT_EQ(s->size, 14);
    EXPECT_EQ(s->position, 14);
    EXPECT_EQ(Content(s), "01234567abcdef");
    StreamSeek(s, 2, 0);
    EXPECT_EQ(StreamWrite(s, "XY", 2), 2);
    EXPECT_EQ(s->position, 4);
    EXPECT_EQ(Content(s), "01XY4567abcdef");
    EXPECT_EQ(StreamWrite(s, "", 0), 0);
    EXPECT_EQ(StreamWrite(s, nullptr, 3), -1);
    EXPECT_EQ(s->size, 14);
    StreamClose(s);
}

TEST_F(FileStreams, MemoryGrowsGeometricallyButReportsTheExactSize) {
    FileStream* s = FileNewMemStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 0);
    std::set<std::int32_t> capacities;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        char c = char('a' + i % 26);
        ASSERT_EQ(StreamWrite(s, &c, 1), 1);
        expected += c;
        capacities.insert(s->capacity);
    }
    EXPECT_EQ(s->size, 10000);
    EXPECT_EQ(StreamSeek(s, 0, 2), 10000);
    EXPECT_EQ(Content(s), expected);
    // Growth by doubling: a handful of reallocations, not one per write.
    EXPECT_LE(capacities.size(), 16u);
    StreamSeek(s, 0, 0);
    EXPECT_EQ(Drain(s), expected);
}

TEST_F(FileStreams, MemoryGrowthFailureLeavesTheStreamAsItWas) {
    FileStream* s = MemWith("0123456789");
    std::int32_t capacity = s->capacity;
    host::KernelAddFault(host::KernelFault::Allocation, 0, -1);
    std::string big(std::size_t(capacity) + 1, 'z');
    // At the end: nothing can be appended.
    EXPECT_EQ(StreamWrite(s, big.data(), std::int32_t(big.size())), 0);
    EXPECT_EQ(s->size, 10);
    EXPECT_EQ(s->position, 10);
    // Crossing the end: the part inside is written, the rest is not.
    StreamSeek(s, 7, 0);
    EXPECT_EQ(StreamWrite(s, big.data(), std::int32_t(big.size())), 3);
    EXPECT_EQ(Content(s), "0123456zzz");
    EXPECT_EQ(s->position, 10);
    // No record can be made either.
    EXPECT_EQ(FileNewMemStream(), nullptr);
    host::KernelClearFaults();
    StreamClose(s);
}

TEST_F(FileStreams, DriverTablesOfBothKinds) {
    support::WriteFileText(dir / "f.txt", "disk");
    FileStream* disk = FileOpenDisk((dir.prefix() + "f.txt").c_str(), FileReadFlags, 0);
    FileStream* mem = FileNewMemStream();
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(disk->driver.streamInit, &FileInit);
    EXPECT_EQ(disk->driver.streamOpen, &FileOpenDisk);
    EXPECT_NE(disk->driver.streamFlush, nullptr);
    EXPECT_EQ(disk->driver.unusedAfterOpen, nullptr);
    EXPECT_EQ(disk->driver.tableMark, 0x10000u);
    EXPECT_EQ(mem->driver.streamInit, nullptr);
    EXPECT_EQ(mem->driver.streamOpen, nullptr);
    EXPECT_EQ(mem->driver.streamFlush, nullptr);
    EXPECT_EQ(mem->driver.tableMark, 0u);
    for (FileStream* s : {disk, mem}) {
        EXPECT_NE(s->driver.streamSeek, nullptr);
        EXPECT_NE(s->driver.streamRead, nullptr);
        EXPECT_NE(s->driver.streamWrite, nullptr);
        EXPECT_NE(s->driver.streamClose, nullptr);
        EXPECT_EQ(s->tag, 0);
        EXPECT_EQ(s->tag2, 0);
        EXPECT_EQ(s->tag3, 0);
        StreamFlush(s);  // a memory stream has nothing to flush
    }
    EXPECT_EQ(Drain(disk), "disk");
    StreamClose(mem);
}

TEST_F(FileStreams, DiskOpenFlags) {
    const std::string path = dir.prefix() + "f.txt";
    std::string backslashed = path;
    for (char& c : backslashed) {
        if (c == '/') c = '\\';
    }
    support::WriteFileText(dir / "f.txt", "0123456789");

    // '/' and '\' reach the same file.
    EXPECT_EQ(Drain(FileOpenDisk(backslashed.c_str(), 0x40, 0)), "0123456789");
    EXPECT_EQ(Drain(FileOpenDisk(path.c_str(), 0, 0)), "0123456789");
    // A non-zero reserved value, a missing file, the delete flag: null.
    EXPECT_EQ(FileOpenDisk(path.c_str(), 0x40, 1), nullptr);
    EXPECT_EQ(FileOpenDisk((dir.prefix() + "none").c_str(), 0x40, 0), nullptr);

    // Reading streams refuse writes.
    FileStream* r = FileOpenDisk(path.c_str(), 0x40, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(StreamWrite(r, "x", 1), -1);
    EXPECT_EQ(StreamRead(r, nullptr, 4), -1);
    EXPECT_EQ(StreamSeek(r, 0, 2), 10);
    EXPECT_EQ(StreamSeek(r, -20, 1), -1);
    StreamClose(r);

    // 0x1000 truncates an existing file; with write access it can be written.
    FileStream* w = FileOpenDisk(path.c_str(), FileWriteFlags, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(StreamSeek(w, 0, 2), 0);
    EXPECT_EQ(StreamWrite(w, "new", 3), 3);
    StreamFlush(w);
    StreamClose(w);
    EXPECT_EQ(Text(support::ReadFileBytes(dir / "f.txt")), "new");
    // ... and creates a missing one.
    w = FileOpenDisk((dir.prefix() + "made.txt").c_str(), FileWriteFlags, 0);
    ASSERT_NE(w, nullptr);
    StreamClose(w);
    EXPECT_TRUE(std::filesystem::exists(dir / "made.txt"));

    EXPECT_EQ(FileOpenDisk(path.c_str(), 0x200, 0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.txt"));
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(FileStreams, DiskFailuresPassThrough) {
    support::WriteFileText(dir / "f.txt", "0123456789");
    const std::string path = dir.prefix() + "f.txt";
    host::FsAddFault({host::FsOp::Open, "f.txt"});
    EXPECT_EQ(FileOpenDisk(path.c_str(), 0x40, 0), nullptr);
    host::FsAddFault({host::FsOp::Read, "f.txt", 1, 1});
    FileStream* s = FileOpenDisk(path.c_str(), 0x40, 0);
    ASSERT_NE(s, nullptr);
    char buf[4];
    EXPECT_EQ(StreamRead(s, buf, 4), 4);
    EXPECT_EQ(StreamRead(s, buf, 4), -1);
    EXPECT_EQ(StreamRead(s, buf, 4), 4);
    StreamClose(s);
    host::KernelAddFault(host::KernelFault::Allocation);
    EXPECT_EQ(FileOpenDisk(path.c_str(), 0x40, 0), nullptr);
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(FileStreams, FileInitHoldsTheShellFromStartToEnd) {
    ASSERT_EQ(UtilGetWinVersion(), WinVerNt5);  // the host's default system
    EXPECT_EQ(FileInit(0), 0);
    EXPECT_EQ(host::ModuleLoadCount("SHELL32"), 1);
    EXPECT_EQ(FileInit(1), 0);
    EXPECT_EQ(host::ModuleLoadCount("SHELL32"), 0);
    EXPECT_EQ(FileInit(2), -1);
    EXPECT_EQ(FileInit(-1), -1);
    // Without the library the start still succeeds.
    host::ModuleSetLibraryPresent("SHELL32", false);
    EXPECT_EQ(FileInit(0), 0);
    EXPECT_EQ(host::ModuleLoadCount("SHELL32"), 0);
    EXPECT_EQ(FileInit(1), 0);
    host::ModuleResetSwitches();
}

}  // namespace
