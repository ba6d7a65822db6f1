// The packed data file: loading "ix", serving members through FileOpen,
// extracted copies, and corrupt indexes.
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pack_fixture.h"
#include "platform/file_open.h"
#include "platform_fixture.h"

namespace {

using packfixture::Member;
using packfixture::PatternBytes;

class Pack : public PlatformTest {
protected:
    std::string DataPath() const { return DataFilePath(); }
    std::filesystem::path IxPath() const { return dir / "ix"; }

    // Writes the package and loads its index.
    std::vector<std::uint32_t> Build(const std::vector<Member>& members) {
        auto offsets = packfixture::WritePack(DataPath(), IxPath(), members);
        PackLoadIndex();
        return offsets;
    }

    // Writes an index of raw entries over an existing data file and loads it.
    void LoadRawIndex(const std::vector<std::uint8_t>& index) {
        support::WriteFileBytes(IxPath(), index);
        PackLoadIndex();
    }

    // The member's bytes as served by FileOpen; "<null>" when not served.
    std::string Served(const std::string& name, std::int32_t flags = FileReadFlags) {
        FileStream* s = FileOpen(name.c_str(), flags);
        if (!s) return "<null>";
        return Drain(s);
    }
};

TEST_F(Pack, EveryMemberReadsBackByteForByte) {
    std::vector<Member> members;
    const std::size_t sizes[] = {1, 269, 4096, 131072 + 17, 300000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        members.push_back({"member" + std::to_string(i) + ".bin", PatternBytes(sizes[i], std::uint32_t(i)), 0});
    }
    members.push_back({"images\\pic.jpg", PatternBytes(777, 99), 0});
    auto offsets = Build(members);
    ASSERT_EQ(PackIndex.count(), std::int32_t(members.size()));

    ASSERT_TRUE(support::RequireTool("dd"));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        SCOPED_TRACE(m.name);
        EXPECT_STREQ(PackIndex.entries[i].name, m.name.c_str());
        EXPECT_EQ(PackIndex.entries[i].size, m.bytes.size());
        EXPECT_EQ(PackIndex.entries[i].offset, offsets[i]);
        std::string served = Served(m.name);
        // The reference: the bytes at the entry's offset cut out by dd.
        auto cut = support::RunTool({"dd", "if=" + DataPath(), "iflag=skip_bytes,count_bytes",
                                     "skip=" + std::to_string(offsets[i]), "count=" + std::to_string(m.bytes.size()),
                                     "status=none"});
        ASSERT_EQ(cut.exitCode, 0) << cut.err;
        EXPECT_TRUE(served == cut.out) << "served bytes differ from the data file";
        EXPECT_TRUE(served == Text(m.bytes)) << "served bytes differ from the member";
    }
    // A served member is a memory stream positioned at 0.
    FileStream* s = FileOpen("member2.bin", FileReadFlags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->driver.tableMark, 0u);
    EXPECT_EQ(StreamSeek(s, 0, 1), 0);
    EXPECT_EQ(StreamSeek(s, 0, 2), 4096);
    StreamClose(s);
}

TEST_F(Pack, IndexSizeDecidesTheEntryCount) {
    struct Case {
        std::size_t bytes;
        std::int32_t count;
    };
    const Case cases[] = {{0, 0}, {268, 0}, {269, 1}, {538, 2}, {540, 2}, {806, 2}, {807, 3}};
    std::vector<std::uint8_t> full;
    for (int i = 0; i < 3; ++i) packfixture::AppendEntry(full, "e" + std::to_string(i), 0, 1, std::uint32_t(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<std::uint8_t> index(full.begin(), full.begin() + std::ptrdiff_t(std::min(c.bytes, full.size())));
        index.resize(c.bytes, 0x41);
        LoadRawIndex(index);
        EXPECT_EQ(PackIndex.count(), c.count);
    }
    // No index at all: empty, and names go to the disk.
    std::filesystem::remove(IxPath());
    PackLoadIndex();
    EXPECT_EQ(PackIndex.count(), 0);
}

TEST_F(Pack, EntriesDecodeFieldByField) {
    std::vector<std::uint8_t> index;
    std::string longName(259, 'n');
    packfixture::AppendEntry(index, longName, 0x81, 0xA1B2C3D4u, 0x01020304u);
    // A name field without a terminator is cut at its last byte.
    packfixture::AppendEntry(index, "x", 0x10, 5, 6);
    std::fill(index.begin() + 269, index.begin() + 269 + 260, 'q');
    LoadRawIndex(index);
    ASSERT_EQ(PackIndex.count(), 2);
    EXPECT_EQ(std::string(PackIndex.entries[0].name), longName);
    EXPECT_EQ(PackIndex.entries[0].flags, 0x81);
    EXPECT_EQ(PackIndex.entries[0].size, 0xA1B2C3D4u);
    EXPECT_EQ(PackIndex.entries[0].offset, 0x01020304u);
    EXPECT_EQ(std::string(PackIndex.entries[1].name), std::string(259, 'q'));
    EXPECT_EQ(PackIndex.entries[1].flags, 0x10);
}

TEST_F(Pack, ExtractedCopiesAreNumberedByTheMarkedEntriesBefore) {
    Build({{"one.mp3", PatternBytes(10, 1), 0x80},
           {"hidden.mp3", PatternBytes(10, 2), 0x81},  // invisible, yet counted
           {"two.mp3", PatternBytes(10, 3), 0},
           {"three.mp3", PatternBytes(10, 4), 0x80}});
    support::WriteFileText(dir / "deleteme.0", "copy 0");
    support::WriteFileText(dir / "deleteme.2", "copy 2");
    EXPECT_EQ(Served("one.mp3"), "copy 0");
    EXPECT_EQ(Served("three.mp3"), "copy 2");
    EXPECT_EQ(Served("two.mp3"), Text(PatternBytes(10, 3)));
    // The invisible entry is never matched: the name goes to the disk.
    EXPECT_EQ(Served("hidden.mp3"), "<null>");
    // A copy that cannot be opened falls back to the data file.
    std::filesystem::remove(dir / "deleteme.2");
    EXPECT_EQ(Served("three.mp3"), Text(PatternBytes(10, 4)));
    host::FsAddFault({host::FsOp::Open, "deleteme.0"});
    EXPECT_EQ(Served("one.mp3"), Text(PatternBytes(10, 1)));
}

TEST_F(Pack, NameMatching) {
    Build({{"Music\\Song.mp3", PatternBytes(8, 1), 0},
           {"dup.jpg", PatternBytes(8, 2), 0x02},  // invisible twin
           {"dup.jpg", PatternBytes(8, 3), 0},
           {"dup.jpg", PatternBytes(8, 4), 0},
           {"CASE.txt", PatternBytes(8, 5), 0},
           {"case.txt", PatternBytes(8, 6), 0}});
    support::WriteFileText(dir / "disk.txt", "on disk");
    // The first visible entry of a name wins.
    EXPECT_EQ(Served("dup.jpg"), Text(PatternBytes(8, 3)));
    // An exact match wins over an earlier entry of other case...
    EXPECT_EQ(Served("case.txt"), Text(PatternBytes(8, 6)));
    EXPECT_EQ(Served("CASE.txt"), Text(PatternBytes(8, 5)));
    // ... and another case still finds the member (the player marks sounds
    // by names of any case).
    EXPECT_EQ(Served("music\\SONG.MP3"), Text(PatternBytes(8, 1)));
    EXPECT_EQ(Served("Case.TXT"), Text(PatternBytes(8, 5)));
    // Names the index lacks come from the disk.
    EXPECT_EQ(Served(dir.prefix() + "disk.txt"), "on disk");
    EXPECT_EQ(Served("absent.txt"), "<null>");
}

TEST_F(Pack, WritingOpensOfAListedNameGoToTheDisk) {
    std::string onDisk = dir.prefix() + "saved.jpg";
    Build({{onDisk, PatternBytes(50, 1), 0}});
    support::WriteFileText(onDisk, "disk file");
    // Reading serves the member...
    EXPECT_EQ(Served(onDisk), Text(PatternBytes(50, 1)));
    // ... but an open that creates or writes reaches the disk file, so the
    // bytes written are kept.
    FileStream* w = FileOpen(onDisk.c_str(), FileWriteFlags);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->driver.tableMark, 0x10000u);
    EXPECT_EQ(StreamWrite(w, "written", 7), 7);
    StreamClose(w);
    EXPECT_EQ(Text(support::ReadFileBytes(onDisk)), "written");
    EXPECT_EQ(Served(onDisk), Text(PatternBytes(50, 1)));
    // Delete too.
    EXPECT_EQ(FileOpen(onDisk.c_str(), 0x200), nullptr);
    EXPECT_FALSE(std::filesystem::exists(onDisk));
}

TEST_F(Pack, CorruptEntriesAreNeverServed) {
    // A data file of 100 bytes and entries that point past its end.
    auto data = PatternBytes(100, 7);
    support::WriteFileBytes(DataPath(), data);
    std::vector<std::uint8_t> index;
    packfixture::AppendEntry(index, "whole", 0, 100, 0);
    packfixture::AppendEntry(index, "tail", 0, 10, 90);
    packfixture::AppendEntry(index, "past.end", 0, 11, 90);
    packfixture::AppendEntry(index, "huge.size", 0, 0xFFFFFFF0u, 50);
    packfixture::AppendEntry(index, "wraps", 0, 0x20, 0xFFFFFFF0u);  // offset + size wraps in 32 bits
    packfixture::AppendEntry(index, "far.offset", 0, 1, 0x80000000u);
    packfixture::AppendEntry(index, "empty", 0, 0, 10);
    LoadRawIndex(index);
    ASSERT_EQ(PackIndex.count(), 7);
    EXPECT_EQ(Served("whole"), Text(data));
    EXPECT_EQ(Served("tail"), Text(std::vector<std::uint8_t>(data.begin() + 90, data.end())));
    for (const char* name : {"past.end", "huge.size", "wraps", "far.offset", "empty"}) {
        EXPECT_EQ(Served(name), "<null>") << name;
    }

    // A data file that shrank after the index was made.
    support::WriteFileBytes(DataPath(), std::vector<std::uint8_t>(data.begin(), data.begin() + 95));
    EXPECT_EQ(Served("tail"), "<null>");
    // An empty data file.
    support::WriteFileBytes(DataPath(), {});
    EXPECT_EQ(Served("whole"), "<null>");
    // A missing data file.
    std::filesystem::remove(DataPath());
    EXPECT_EQ(Served("whole"), "<null>");
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(Pack, OffsetsPastTwoGibibytesAreUnsigned) {
    // A sparse data file of 4 GiB - 1 bytes with members near 2 GiB and at
    // its end: the offsets do not fit a signed 32-bit seek, and the file's
    // length looks like the system's "invalid size" value.
    const std::uint32_t offsets[] = {0x80000000u, 0xFFFFFFEFu};
    {
        std::ofstream out(DataPath(), std::ios::binary);
        for (std::uint32_t i = 0; i < std::size(offsets); ++i) {
            auto bytes = PatternBytes(16, i + 1);
            out.seekp(std::streamoff(offsets[i]));
            out.write(reinterpret_cast<const char*>(bytes.data()), 16);
        }
        ASSERT_TRUE(out.good());
    }
    std::vector<std::uint8_t> index;
    packfixture::AppendEntry(index, "middle", 0, 16, offsets[0]);
    packfixture::AppendEntry(index, "last", 0, 16, offsets[1]);
    packfixture::AppendEntry(index, "one.past", 0, 17, offsets[1]);
    LoadRawIndex(index);
    EXPECT_EQ(Served("middle"), Text(PatternBytes(16, 1)));
    EXPECT_EQ(Served("last"), Text(PatternBytes(16, 2)));
    EXPECT_EQ(Served("one.past"), "<null>");
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(Pack, ShortReadsAndMissingMemoryServeNothing) {
    Build({{"a.bin", PatternBytes(1000, 1), 0}});
    host::FsAddFault({host::FsOp::Read, "show.dat", 0, 1, 999});
    EXPECT_EQ(Served("a.bin"), "<null>");
    host::FsAddFault({host::FsOp::Read, "show.dat", 0, 1, -1});
    EXPECT_EQ(Served("a.bin"), "<null>");
    host::FsAddFault({host::FsOp::Open, "show.dat"});
    EXPECT_EQ(Served("a.bin"), "<null>");
    // Whatever allocation fails, nothing half-made is served or left open.
    for (int skip = 0; skip < 6; ++skip) {
        host::KernelClearFaults();
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        std::string got = Served("a.bin");
        EXPECT_TRUE(got == "<null>" || got == Text(PatternBytes(1000, 1))) << skip;
    }
    host::KernelClearFaults();
    EXPECT_EQ(Served("a.bin"), Text(PatternBytes(1000, 1)));
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(Pack, UnreadableIndexLeavesTheTableEmpty) {
    Build({{"a.bin", PatternBytes(10, 1), 0}, {"b.bin", PatternBytes(10, 2), 0}});
    ASSERT_EQ(PackIndex.count(), 2);
    host::FsAddFault({host::FsOp::Read, "/ix", 0, 1, 300});
    PackLoadIndex();
    EXPECT_EQ(PackIndex.count(), 0);
    host::KernelAddFault(host::KernelFault::Allocation, 0, -1);
    PackLoadIndex();
    EXPECT_EQ(PackIndex.count(), 0);
    host::KernelClearFaults();
    PackLoadIndex();
    EXPECT_EQ(PackIndex.count(), 2);
}

}  // namespace

namespace {

// The user-interface thread and the timer thread open members at the same
// time (sounds and pictures); each open is independent.
TEST_F(Pack, TwoThreadsOpenMembersAtOnce) {
    Build({{"pic.jpg", PatternBytes(5000, 1), 0}, {"song.mp3", PatternBytes(7000, 2), 0x80}});
    support::WriteFileBytes(dir / "deleteme.0", PatternBytes(7000, 2));
    auto work = [&](const char* name, std::uint32_t seed, std::size_t size, int* good) {
        for (int i = 0; i < 200; ++i) {
            if (Served(name) == Text(PatternBytes(size, seed))) ++*good;
        }
    };
    int goodA = 0, goodB = 0;
    std::thread a(work, "pic.jpg", 1, 5000, &goodA);
    std::thread b(work, "song.mp3", 2, 7000, &goodB);
    a.join();
    b.join();
    EXPECT_EQ(goodA, 200);
    EXPECT_EQ(goodB, 200);
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

}  // namespace
