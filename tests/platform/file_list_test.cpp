// Listings of folders and drives (FileFind), sorted name lists, and loading
// whole files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#include "pack_fixture.h"
#include "platform/file_find.h"
#include "platform/file_list.h"
#include "platform_fixture.h"

namespace {

using packfixture::PatternBytes;

// Names from UtilListFiles, freed here.
std::vector<std::string> ListFiles(const std::string& pattern, std::int32_t maximum) {
    std::vector<char*> names(std::size_t(std::max(maximum, 1)), nullptr);
    std::int32_t count = -1;
    UtilListFiles(pattern.c_str(), names.data(), &count, maximum);
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < count; ++i) {
        out.emplace_back(names[std::size_t(i)]);
        std::free(names[std::size_t(i)]);
    }
    // Nothing beyond the count is touched.
    for (std::size_t i = std::size_t(std::max(count, 0)); i < names.size(); ++i) EXPECT_EQ(names[i], nullptr);
    return out;
}

class FileLists : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        std::filesystem::create_directory(dir / "pics");
        for (const char* name : {"b.JPG", "a.jpg", "C.jpg", "notes.txt", "D.Jpg", "PHOTO.JPG"}) {
            support::WriteFileText(dir / "pics" / name, name);
        }
        std::filesystem::create_directory(dir / "pics" / "Sub.jpg");  // a folder named like a picture
        pics = dir.prefix() + "pics\\";
    }
    std::string pics;  // folder prefix with a backslash
};

using Names = std::vector<std::string>;

// Case-insensitive order with the letters upper-cased, so '[' and '_' sort
// after the letters.
bool LessNoCase(const std::string& a, const std::string& b) {
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return up(x) < up(y); });
}

TEST_F(FileLists, DiskListingsArePrefixedAndSortedIgnoringCase) {
    struct Case {
        std::string pattern;
        std::int32_t maximum;
        Names expected;
    };
    const Case cases[] = {
        {pics + "*.jpg", 100,
         {pics + "a.jpg", pics + "b.JPG", pics + "C.jpg", pics + "D.Jpg", pics + "PHOTO.JPG", pics + "Sub.jpg"}},
        {pics + "*.TXT", 100, {pics + "notes.txt"}},
        // The folder itself and its parent are listed like files.
        {pics + "*.*", 100,
         {pics + ".", pics + "..", pics + "a.jpg", pics + "b.JPG", pics + "C.jpg", pics + "D.Jpg", pics + "notes.txt",
          pics + "PHOTO.JPG", pics + "Sub.jpg"}},
        // The maximum holds on the disk side too.
        {pics + "*.jpg", 1, {pics + "a.jpg"}},
        {pics + "*.jpg", 3, {pics + "a.jpg", pics + "b.JPG", pics + "C.jpg"}},
        {pics + "*.jpg", 0, {}},
        {pics + "*.gif", 100, {}},
        {dir.prefix() + "nowhere\\*.jpg", 100, {}},
        // The drives.
        {"*.*", 100, {"C:"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListFiles(c.pattern, c.maximum), c.expected) << c.pattern << " max " << c.maximum;
    }
}

TEST_F(FileLists, DriveListingsThroughUtilListFiles) {
    // With drives after C: present, a one-drive pattern still lists exactly
    // that drive (its directory part "C:" prefixes the name).
    host::FsSetLogicalDrives((1u << 2) | (1u << 3) | (1u << 4));
    EXPECT_EQ(ListFiles("C:", 100), (Names{"C:C:"}));
    EXPECT_EQ(ListFiles("d:", 100), (Names{"d:D:"}));
    EXPECT_EQ(ListFiles("*.*", 100), (Names{"C:", "D:", "E:"}));
    EXPECT_EQ(ListFiles("", 100), (Names{"C:", "D:", "E:"}));
    EXPECT_EQ(ListFiles("*.*", 2), (Names{"C:", "D:"}));
    host::FsSetLogicalDrives(1u << 2);
}

TEST_F(FileLists, PackedListingsNameEveryVisibleMember) {
    packfixture::WritePack(DataFilePath(), dir / "ix",
                           {{"zeta.jpg", PatternBytes(3, 1), 0},
                            {"Alpha.mp3", PatternBytes(3, 2), 0x80},
                            {"hidden.jpg", PatternBytes(3, 3), 0x04},
                            {"beta.JPG", PatternBytes(3, 4), 0}});
    PackLoadIndex();
    const Names all = {"Alpha.mp3", "beta.JPG", "zeta.jpg"};
    EXPECT_EQ(ListFiles("*/*.jpg", 100), all);  // the file part plays no role
    EXPECT_EQ(ListFiles("*/", 100), all);
    EXPECT_EQ(ListFiles("*/x", 2), (Names{"Alpha.mp3", "zeta.jpg"}));  // the first two in index order, sorted
    EXPECT_EQ(ListFiles("*/x", 1), (Names{"zeta.jpg"}));
    EXPECT_EQ(ListFiles("*/x", 0), Names{});
}

TEST_F(FileLists, NamesThatCannotBeCopiedAreLeftOut) {
    // The listing's own record and its names come from the same allocator;
    // whichever allocation fails, what is listed is sorted and complete
    // apart from the names lost.
    const Names full = ListFiles(pics + "*.jpg", 100);
    for (int skip = 0; skip < 8; ++skip) {
        host::KernelClearFaults();
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        Names got = ListFiles(pics + "*.jpg", 100);
        EXPECT_TRUE(got.empty() || got.size() + 1 >= full.size()) << skip;
        EXPECT_TRUE(std::includes(full.begin(), full.end(), got.begin(), got.end(), LessNoCase)) << skip;
    }
}

TEST(UtilSortNames, SortsRangesIgnoringCase) {
    std::mt19937 random(5);
    std::vector<std::vector<std::string>> inputs = {
        {},
        {"one"},
        {"b", "A"},
        {"same", "SAME", "Same", "same"},
        {"e", "d", "c", "b", "a"},
        {"a", "b", "c", "d", "e", "f"},
        {"x[", "xA", "x_", "xz", "X"},  // '[' and '_' sit between the cases in byte order
    };
    std::vector<std::string> big;
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        for (int k = 0, n = int(random() % 4) + 1; k < n; ++k) s += "aBcD"[random() % 4];
        big.push_back(s);
    }
    inputs.push_back(big);
    for (auto& input : inputs) {
        std::vector<std::string> expected = input;
        std::vector<char*> ptrs;
        for (auto& s : input) ptrs.push_back(s.data());
        if (!ptrs.empty()) UtilSortNames(ptrs.data(), 0, std::int32_t(ptrs.size()) - 1);
        std::vector<std::string> got(ptrs.begin(), ptrs.end());
        std::vector<std::string> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        std::vector<std::string> sortedGot = got;
        std::sort(sortedGot.begin(), sortedGot.end());
        EXPECT_EQ(sortedGot, sortedExpected) << "not a permutation";
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), LessNoCase));
    }
    // Only the given range moves.
    std::string names[] = {"z", "y", "x", "b", "a"};
    char* ptrs[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data(), names[4].data()};
    UtilSortNames(ptrs, 1, 3);
    EXPECT_STREQ(ptrs[0], "z");
    EXPECT_STREQ(ptrs[1], "b");
    EXPECT_STREQ(ptrs[2], "x");
    EXPECT_STREQ(ptrs[3], "y");
    EXPECT_STREQ(ptrs[4], "a");
}

TEST_F(FileLists, LoadingWholeFiles) {
    support::WriteFileText(dir / "ten.txt", "0123456789");
    support::WriteFileText(dir / "empty.txt", "");
    char* buffer = nullptr;
    std::int32_t size = -1;
    ASSERT_EQ(UtilLoadFile((dir.prefix() + "ten.txt").c_str(), &buffer, &size, 1), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(buffer[10], 0);
    std::free(buffer);
    ASSERT_EQ(UtilLoadFile((dir.prefix() + "ten.txt").c_str(), &buffer, &size, 0), 0);
    std::free(buffer);

    // Failures store nothing.
    struct Case {
        std::string name;
        host::FsFault fault;
        bool allocationFails;
    };
    const Case failures[] = {
        {"empty.txt", {host::FsOp::Read, "none"}, false},
        {"missing.txt", {host::FsOp::Read, "none"}, false},
        {"ten.txt", {host::FsOp::Read, "ten.txt", 0, 1, 9}, false},  // short read
        {"ten.txt", {host::FsOp::Read, "ten.txt", 0, 1, -1}, false},
        {"ten.txt", {host::FsOp::Read, "none"}, true},
        {"x.jpg", {host::FsOp::Read, "none"}, false},  // a FIFO: refused, never waited on
    };
    ASSERT_EQ(mkfifo((dir / "x.jpg").c_str(), 0666), 0);
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        host::FsClearFaults();
        host::FsAddFault(c.fault);
        if (c.allocationFails) host::KernelAddFault(host::KernelFault::Allocation, 1, 1);
        buffer = reinterpret_cast<char*>(0x1);
        size = -7;
        EXPECT_EQ(UtilLoadFile((dir.prefix() + c.name).c_str(), &buffer, &size, 1), -1);
        EXPECT_EQ(buffer, reinterpret_cast<char*>(0x1));
        EXPECT_EQ(size, -7);
        host::KernelClearFaults();
    }
    EXPECT_EQ(host::FsOpenHandleCount(), 0);

    // A packed member loads like a file.
    host::FsClearFaults();
    packfixture::WritePack(DataFilePath(), dir / "ix", {{"menudef", PatternBytes(300, 3), 0}});
    PackLoadIndex();
    ASSERT_EQ(UtilLoadFile("menudef", &buffer, &size, 1), 0);
    EXPECT_EQ(std::string(buffer, std::size_t(size)), Text(PatternBytes(300, 3)));
    std::free(buffer);
}

// ---- FileFind --------------------------------------------------------------

TEST_F(FileLists, DriveListings) {
    host::FsSetLogicalDrives((1u << 0) | (1u << 2) | (1u << 3) | (1u << 25));
    for (const char* pattern : {"", "*.*"}) {
        SCOPED_TRACE(pattern);
        FileFind* f = FileFindFirst(pattern, 0);
        ASSERT_NE(f, nullptr);
        std::string letters;
        do {
            EXPECT_EQ(f->valid, 1);
            EXPECT_EQ(f->findData.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_EQ(f->findData.cFileName[0], 0);
            EXPECT_EQ(f->findData.cAlternateFileName[1], ':');
            letters += f->findData.cAlternateFileName[0];
        } while (f->next(f) == 1);
        EXPECT_EQ(f->valid, 0);
        EXPECT_EQ(letters, "ACDZ");
        f->close(f);
    }
    // One drive: exactly one entry, then the answer 0.
    for (const char* pattern : {"C:", "d:"}) {
        FileFind* f = FileFindFirst(pattern, 0);
        ASSERT_NE(f, nullptr) << pattern;
        EXPECT_EQ(f->findData.cAlternateFileName[0], pattern[0] & ~0x20);
        EXPECT_EQ(f->findData.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(f->next(f), 0);
        EXPECT_EQ(f->valid, 0);
        f->close(f);
    }
    EXPECT_EQ(FileFindFirst("Q:", 0), nullptr);
    host::FsSetLogicalDrives(0);
    EXPECT_EQ(FileFindFirst("*.*", 0), nullptr);
    host::FsSetLogicalDrives(1u << 2);
}

TEST_F(FileLists, FileEntriesFollowTheNameRule) {
    timespec times[2] = {{1592228731, 0}, {1592228731, 0}};  // 2020-06-15 13:45:31 UTC
    utimensat(AT_FDCWD, (dir / "pics" / "PHOTO.JPG").c_str(), times, 0);
    support::WriteFileText(dir / "pics" / "A Long Name.jpeg", "long");
    host::FsSetTimeZoneBias(60);

    struct Case {
        const char* pattern;
        const char* longName;
        const char* shortName;
    };
    const Case cases[] = {
        {"PHOTO.JPG", "", "PHOTO.JPG"},           // all upper case: known by its short name alone
        {"photo.jpg", "", "PHOTO.JPG"},
        {"a.jpg", "a.jpg", "A.JPG"},              // the short name is the long one upper-cased
        {"a long*", "A Long Name.jpeg", "ALONGN~1.JPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        FileFind* f = FileFindFirst((pics + c.pattern).c_str(), 0);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->findData.cFileName, c.longName);
        EXPECT_STREQ(f->findData.cAlternateFileName, c.shortName);
        EXPECT_EQ(f->valid, 1);
        EXPECT_EQ(f->next(f), 0);
        FileFindClose(f);
    }
    FileFind* f = FileFindFirst((dir.prefix() + "pics/photo.jpg").c_str(), 0);
    ASSERT_NE(f, nullptr);
    // Local time 14:45:31: DOS time keeps even seconds.
    EXPECT_EQ(f->dosDate, (40 << 9) | (6 << 5) | 15);
    EXPECT_EQ(f->dosTime, (14 << 11) | (45 << 5) | 15);
    std::uint64_t write = (std::uint64_t(f->findData.ftLastWriteTime.dwHighDateTime) << 32) |
                          f->findData.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(write, std::uint64_t(1592228731 + 3600 + 11644473600) * 10000000u);
    FileFindClose(f);

    // An entry dated before 1980 has no DOS date and time of its own: it
    // must not keep those of the entry listed before it.
    std::filesystem::create_directory(dir / "dated");
    support::WriteFileText(dir / "dated" / "a.txt", "new");
    support::WriteFileText(dir / "dated" / "b.txt", "old");
    utimensat(AT_FDCWD, (dir / "dated" / "a.txt").c_str(), times, 0);
    timespec old[2] = {{157766400, 0}, {157766400, 0}};  // 1975-01-01
    utimensat(AT_FDCWD, (dir / "dated" / "b.txt").c_str(), old, 0);
    f = FileFindFirst((dir.prefix() + "dated\\*.txt").c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dosDate, (40 << 9) | (6 << 5) | 15);
    ASSERT_EQ(f->next(f), 1);
    EXPECT_STREQ(f->findData.cFileName, "b.txt");
    EXPECT_EQ(f->dosDate, 0);
    EXPECT_EQ(f->dosTime, 0);
    FileFindClose(f);
    host::FsClearTimeZoneBias();

    EXPECT_EQ(FileFindFirst((pics + "*.gif").c_str(), 0), nullptr);
    EXPECT_EQ(FileFindFirst((pics + "*.jpg").c_str(), 1), nullptr);
    // A listing whose handle went bad reports an error, not the end.
    f = FileFindFirst((pics + "*.jpg").c_str(), 0);
    ASSERT_NE(f, nullptr);
    FindClose(f->findHandle);
    EXPECT_EQ(FileFindNext(f), 0xffff);
    EXPECT_EQ(f->valid, 0);
    f->findHandle = 0x00F00001u;  // not open either; closing it is harmless
    FileFindClose(f);
    EXPECT_EQ(host::FsOpenHandleCount(), 0);
}

}  // namespace
