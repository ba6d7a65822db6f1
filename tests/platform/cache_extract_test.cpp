// The file-data cache in front of FileOpen, and the extraction of marked
// sound members into numbered copies.
#include <cstdlib>
#include <cstring>

#include "pack_fixture.h"
#include "platform/extract_media.h"
#include "platform/file_cache.h"
#include "platform/file_open.h"
#include "platform_fixture.h"

namespace {

using packfixture::Member;
using packfixture::PatternBytes;

std::uint8_t* Block(const std::string& text) {
    auto* b = static_cast<std::uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(b, text.data(), text.size());
    return b;
}

using Cache = PlatformTest;

TEST_F(Cache, ServesHeldNamesIgnoringCaseAndFallsThroughOtherwise) {
    support::WriteFileText(dir / "disk.jpg", "from disk");
    EXPECT_EQ(Drain(CacheOpen((dir.prefix() + "disk.jpg").c_str())), "from disk");
    EXPECT_EQ(CacheOpen((dir.prefix() + "none.jpg").c_str()), nullptr);

    ASSERT_EQ(CacheAdd("Pics\\Held.JPG", Block("held"), 4), 0);
    FileStream* s = CacheOpen("pics\\held.jpg");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamSeek(s, 0, 1), 0);
    EXPECT_EQ(Drain(s), "held");
    // The cache hands out copies: a reader cannot change what it holds.
    s = CacheOpen("PICS\\HELD.JPG");
    StreamWrite(s, "XX", 2);
    StreamClose(s);
    EXPECT_EQ(Drain(CacheOpen("Pics\\Held.JPG")), "held");
    // Letters other than A to Z keep their case.
    ASSERT_EQ(CacheAdd("\xC9t\xE9.jpg", Block("summer"), 6), 0);
    EXPECT_EQ(CacheOpen("\xE9t\xE9.jpg"), nullptr);

    // A cached copy that cannot be made falls through to FileOpen.
    ASSERT_EQ(CacheAdd((dir.prefix() + "disk.jpg").c_str(), Block("cached"), 6), 0);
    EXPECT_EQ(Drain(CacheOpen((dir.prefix() + "disk.jpg").c_str())), "cached");
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    EXPECT_EQ(Drain(CacheOpen((dir.prefix() + "disk.jpg").c_str())), "from disk");
    EXPECT_EQ(CacheAdd(nullptr, nullptr, 0), -1);
}

TEST_F(Cache, EvictsTheOldestToStayWithinItsLimits) {
    const std::int32_t mib = 1 << 20;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(CacheAdd(("m" + std::to_string(i)).c_str(), static_cast<std::uint8_t*>(std::calloc(mib, 1)), mib), 0);
    }
    EXPECT_EQ(CacheCount(), 5);
    EXPECT_EQ(CacheBytes(), 5 * mib);
    // One byte more would pass 5 MiB: the oldest goes.
    ASSERT_EQ(CacheAdd("small", Block("s"), 1), 0);
    EXPECT_EQ(CacheCount(), 5);
    EXPECT_EQ(CacheOpen("m0"), nullptr);
    EXPECT_NE(CacheBytes(), 0);
    EXPECT_LE(CacheBytes(), CacheMaxBytes);
    // An entry larger than the limit empties the cache and stays alone.
    ASSERT_EQ(CacheAdd("big", static_cast<std::uint8_t*>(std::calloc(6 * mib, 1)), 6 * mib), 0);
    EXPECT_EQ(CacheCount(), 1);
    EXPECT_EQ(CacheBytes(), 6 * mib);

    // Removing closes the gap; out-of-range indexes do nothing.
    CacheRemove(0);
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(CacheAdd(name, Block(name), 1), 0);
    CacheRemove(1);
    CacheRemove(7);
    CacheRemove(-1);
    EXPECT_EQ(CacheCount(), 2);
    // Readers see the entries in place, oldest first.
    const CacheEntry* oldest = CacheEntryAt(0);
    const CacheEntry* newest = CacheEntryAt(1);
    ASSERT_NE(oldest, nullptr);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(oldest->name, "a");
    EXPECT_EQ(newest->name, "c");
    EXPECT_EQ(newest->size, 1);
    EXPECT_EQ(newest->data[0], 'c');
    EXPECT_EQ(CacheEntryAt(2), nullptr);
    EXPECT_EQ(CacheEntryAt(-1), nullptr);
    EXPECT_EQ(Drain(CacheOpen("a")), "a");
    EXPECT_EQ(Drain(CacheOpen("c")), "c");
    EXPECT_EQ(CacheBytes(), 2);
}

TEST_F(Cache, NeverHoldsTwentyThousandEntries) {
    for (int i = 0; i < CacheMaxEntries + 5; ++i) {
        ASSERT_EQ(CacheAdd(std::to_string(i).c_str(), Block("x"), 1), 0);
    }
    EXPECT_EQ(CacheCount(), CacheMaxEntries - 1);
    EXPECT_EQ(CacheOpen("5"), nullptr);
    EXPECT_EQ(Drain(CacheOpen("6")), "x");
}

// The thumbnail area's hooks: told of every added picture, asked for
// pending names; without hooks nobody is told and nothing is pending.
int gAdded = 0;
std::string gAsked;
void CountAdded() { ++gAdded; }
int PendingWhenAsked(const char* name) {
    gAsked = name;
    return 1;
}

TEST_F(Cache, TheThumbnailAreaHearsOfAddedPicturesAndAnswersForPendingNames) {
    gAdded = 0;
    ASSERT_EQ(CacheAdd("a", Block("a"), 1), 0);
    EXPECT_EQ(CacheFindPending("a"), 0);  // no thumbnail area yet
    CacheSetThumbHooks({&CountAdded, &PendingWhenAsked});
    ASSERT_EQ(CacheAdd("b", Block("b"), 1), 0);
    ASSERT_EQ(CacheAdd("c", Block("c"), 1), 0);
    EXPECT_EQ(gAdded, 2);
    EXPECT_EQ(CacheFindPending("two.jpg"), 1);
    EXPECT_EQ(gAsked, "two.jpg");
    EXPECT_EQ(CacheFindPending(nullptr), 0);
    CacheSetThumbHooks({});
    ASSERT_EQ(CacheAdd("d", Block("d"), 1), 0);
    EXPECT_EQ(gAdded, 2);
}

// ---- extraction ------------------------------------------------------------

class Extract : public PlatformTest {
protected:
    // Members 0..4; 0, 2, 3 and 4 are marked, 3 is invisible.
    void Build() {
        members = {{"a.mp3", PatternBytes(300000, 1), 0x80},
                   {"b.jpg", PatternBytes(50, 2), 0},
                   {"c.wav", PatternBytes(131072, 3), 0x80},
                   {"d.mp3", PatternBytes(10, 4), 0x81},
                   {"e.mp3", PatternBytes(5, 5), 0x80}};
        packfixture::WritePack(DataFilePath(), dir / "ix", members);
        PackLoadIndex();
    }
    std::string Copy(int n) {
        auto path = dir / ("deleteme." + std::to_string(n));
        return std::filesystem::exists(path) ? Text(support::ReadFileBytes(path)) : "<none>";
    }
    bool Marked(int i) const { return PackIndex.entries[std::size_t(i)].flags & PackExtracted; }

    // Every marked entry has its copy, numbered by the marked entries before
    // it, holding exactly the member; no other copy exists.
    void ExpectConsistent() {
        int n = 0;
        for (int i = 0; i < PackIndex.count(); ++i) {
            if (!Marked(i)) continue;
            EXPECT_EQ(Copy(n), Text(members[std::size_t(i)].bytes)) << "entry " << i;
            ++n;
        }
        EXPECT_EQ(Copy(n), "<none>");
    }

    std::vector<Member> members;
};

TEST_F(Extract, MarkedMembersAreCopiedAndThenServedFromTheCopies) {
    Build();
    ShowExtractMedia();
    EXPECT_TRUE(Marked(0));
    EXPECT_FALSE(Marked(1));
    EXPECT_TRUE(Marked(2));
    EXPECT_FALSE(Marked(3));  // invisible: cannot be opened by name, so not copied
    EXPECT_TRUE(Marked(4));
    EXPECT_EQ(Copy(0), Text(members[0].bytes));
    EXPECT_EQ(Copy(1), Text(members[2].bytes));
    EXPECT_EQ(Copy(2), Text(members[4].bytes));
    ExpectConsistent();
    // With the data file gone, the copies still serve their members.
    std::filesystem::remove(DataFilePath());
    EXPECT_EQ(Drain(FileOpen("c.wav", FileReadFlags)), Text(members[2].bytes));
    EXPECT_EQ(Drain(FileOpen("e.mp3", FileReadFlags)), Text(members[4].bytes));
    EXPECT_EQ(FileOpen("b.jpg", FileReadFlags), nullptr);
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

TEST_F(Extract, ACopyThatCannotBeCreatedPassesItsNumberOn) {
    Build();
    support::WriteFileText(dir / "deleteme.1", "stale copy of an earlier run");
    host::FsAddFault({host::FsOp::Open, "deleteme.0"});
    ShowExtractMedia();
    EXPECT_FALSE(Marked(0));
    EXPECT_TRUE(Marked(2));
    EXPECT_TRUE(Marked(4));
    EXPECT_EQ(Copy(0), Text(members[2].bytes));
    EXPECT_EQ(Copy(1), Text(members[4].bytes));
    host::FsClearFaults();
    EXPECT_EQ(Drain(FileOpen("a.mp3", FileReadFlags)), Text(members[0].bytes));  // from the package
    EXPECT_EQ(Drain(FileOpen("e.mp3", FileReadFlags)), Text(members[4].bytes));
}

TEST_F(Extract, IncompleteCopiesAreRemoved) {
    struct Case {
        const char* what;
        host::FsFault fault;
        bool marked0, marked4;
    };
    const Case cases[] = {
        {"short write", {host::FsOp::Write, "deleteme.0", 1, 1, 1000}, false, true},
        {"failed write", {host::FsOp::Write, "deleteme.0", 0, 1, -1, ERROR_HANDLE_DISK_FULL}, false, true},
        {"short read of the package", {host::FsOp::Read, "show.dat", 0, 1, 100}, false, true},
        // The last copy fails: nothing may stay behind under its number.
        {"short write of the last copy", {host::FsOp::Write, "deleteme.2", 0, 1, 2}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        Build();
        host::FsAddFault(c.fault);
        ShowExtractMedia();
        EXPECT_EQ(Marked(0), c.marked0);
        EXPECT_TRUE(Marked(2));
        EXPECT_EQ(Marked(4), c.marked4);
        ExpectConsistent();
        EXPECT_EQ(host::FsOpenHandleCount(), 0);
    }
}

TEST_F(Extract, NoAllocationFailureLeavesATruncatedCopy) {
    // Fail each allocation of the run in turn: whatever is marked afterwards
    // has a whole copy under the right number.
    for (int skip = 0; skip < 40; ++skip) {
        SCOPED_TRACE(skip);
        Reset();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        Build();
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        ShowExtractMedia();
        host::KernelClearFaults();
        ExpectConsistent();
        EXPECT_EQ(host::FsOpenHandleCount(), 0);
    }
}

TEST_F(Extract, AMemberPastTheEndOfTheDataFileIsNotCopied) {
    Build();
    std::filesystem::resize_file(DataFilePath(), 1000);  // cuts a.mp3 short
    ShowExtractMedia();
    EXPECT_FALSE(Marked(0));
    EXPECT_FALSE(Marked(2));
    EXPECT_FALSE(Marked(4));
    EXPECT_EQ(Copy(0), "<none>");
}

}  // namespace
