// Host folder listings (wildcards, order, attributes, short names) and the
// file-time conversions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fs/files.h"
#include "host/kernel/errors.h"
#include "support/support.h"

namespace {

using support::TempDir;
using Names = std::vector<std::string>;

// 2020-06-15 13:45:31 UTC.
constexpr std::int64_t kStamp = 1592228731;

// Widening to 64 bits before the shift matters: a DWORD has only 32 bits, so shifting it by 32
// would be undefined.
std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
// Inverse of Ticks. The braces fill dwLowDateTime first, and DWORD(v) keeps just the low 32 bits.
FILETIME FromTicks(std::uint64_t v) { return {DWORD(v), DWORD(v >> 32)}; }
// FILETIME counts 100 ns units from 1601, so this adds the 11644473600 seconds between 1601 and
// 1970, then scales by ten million. kStamp becomes 13236702331 s, or 132367023310000000 ticks.
FILETIME FromUnix(std::int64_t s) { return FromTicks(std::uint64_t(s + 11644473600) * 10000000u); }

class FsFind : public testing::Test {
protected:
    void SetUp() override {
        // Mixed case and mixed extension lengths are deliberate: the listings must ignore case
        // when matching and sorting, yet return each name as it is stored.
        for (const char* name : {"b.JPG", "A.jpg", "c.txt", "x", "LongFileName.jpeg", "LongFileNameB.jpeg",
                                 "my photo.jpg", "README"}) {
            // Each file holds its own name, so its size equals the name's length.
            support::WriteFileText(dir / name, name);
        }
        std::filesystem::create_directory(dir / "Sub");
        // Matches "*.jpg" by name but lies one level down, so a listing that descended into
        // folders would show it.
        support::WriteFileText(dir / "Sub/inner.jpg", "inner");
        timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
        // Comes after the write, which would otherwise set a newer modification time. The
        // nanoseconds are zero, so the time converts to an exact tick count.
        utimensat(AT_FDCWD, (dir / "c.txt").c_str(), times, 0);
        // Without write permission for anyone, README is the one file expected to report the
        // read-only attribute.
        chmod((dir / "README").c_str(), 0444);
    }

    // Long names of a listing in order; "!<error>" when it fails.
    std::vector<std::string> List(const std::string& pattern) {
        std::vector<std::string> out;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((dir.prefix() + pattern).c_str(), &data);
        // The "!" entry lets a table of expected names also hold an expected failure: a missing
        // file gives {"!2"}.
        if (h == INVALID_HANDLE_VALUE) return {"!" + std::to_string(GetLastError())};
        // FindFirstFileA has already filled data with the first match, so the body runs before the
        // first FindNextFileA.
        do {
            out.push_back(data.cFileName);
        } while (FindNextFileA(h, &data));
        // FindNextFileA returns false both at the end and on failure; the error code tells them
        // apart. It has to be read before FindClose, which may change it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return out;
    }

    // Looks up a single entry and returns its data by value, so the handle can be closed first.
    // The check is an EXPECT because ASSERT macros need a function returning void.
    WIN32_FIND_DATAA One(const std::string& name) {
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((dir.prefix() + name).c_str(), &data);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        return data;
    }

    TempDir dir;
};

TEST_F(FsFind, WildcardsFollowThePlatformRules) {
    // Sorted as if upper-cased, after the two dot entries. LongFileName.jpeg precedes
    // LongFileNameB.jpeg because '.' sorts before 'B'.
    const Names all = {".", "..", "A.jpg", "b.JPG", "c.txt", "LongFileName.jpeg", "LongFileNameB.jpeg",
                       "my photo.jpg", "README", "Sub", "x"};
    struct Case {
        std::string pattern;
        Names expected;
    };
    // Matching looks at long names only: "*.jp?" leaves out LongFileName.jpeg although its short
    // name, LONGFI~1.JPE, would fit. A missing folder gives a path error, while a folder without a
    // match gives a file error.
    const Case cases[] = {
        {"*.*", all},
        {"*", all},
        {"*.jpg", {"A.jpg", "b.JPG", "my photo.jpg"}},
        {"*.JPG", {"A.jpg", "b.JPG", "my photo.jpg"}},
        {"?.jpg", {"A.jpg", "b.JPG"}},
        {"long*", {"LongFileName.jpeg", "LongFileNameB.jpeg"}},
        {"*.jp?", {"A.jpg", "b.JPG", "my photo.jpg"}},
        // A trailing "." asks for names without extension; ".*" accepts them.
        {"*.", {"README", "Sub", "x"}},
        {"x.*", {"x"}},
        {"readme", {"README"}},
        {"SUB\\*.JPG", {"inner.jpg"}},
        {"nothing*", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
        {"missing\\*.*", {"!" + std::to_string(ERROR_PATH_NOT_FOUND)}},
        {"", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List(c.pattern), c.expected) << c.pattern;
    }
}

// '?' takes one character, or none before a '.' or at the end of the name,
// and never a '.' itself.
TEST(FsFindPatterns, QuestionMarksFollowThePlatformRule) {
    TempDir dir;
    for (const char* name : {"TEMP.TXT", "TEMPTEMP.TXT", "TEMPTEMPT.TXT", "file.txt", "file1.txt", "file12.txt",
                             "a.b.c", "ab", "\xE6\x97\xA5.txt"}) {
        support::WriteFileText(dir / name, "");
    }
    struct Case {
        std::string pattern;
        Names expected;
    };
    const Case cases[] = {
        {"TEM?????.???", {"TEMP.TXT", "TEMPTEMP.TXT"}},
        {"file?.txt", {"file.txt", "file1.txt"}},
        {"file??.txt", {"file.txt", "file1.txt", "file12.txt"}},
        {"?", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
        {"??", {"ab"}},
        {"?.txt", {"\x81\xE6\x97\xA5.txt"}},  // 日.txt: one character in the reversible form
        {"a?b.c", {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}},
        {"a.?.c", {"a.b.c"}},
        {"*.tx?", {"file.txt", "file1.txt", "file12.txt", "TEMP.TXT", "TEMPTEMP.TXT", "TEMPTEMPT.TXT",
                   "\x81\xE6\x97\xA5.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((dir.prefix() + c.pattern).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) {
            // Same failure form as List, which belongs to the fixture and is out of reach of a
            // plain TEST.
            out.push_back("!" + std::to_string(GetLastError()));
        } else {
            do {
                out.push_back(data.cFileName);
            } while (FindNextFileA(h, &data));
            FindClose(h);
        }
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
}

TEST_F(FsFind, AttributesSizesTimesAndShortNames) {
    // The lookup ignores case, but the returned name has the case on disk.
    WIN32_FIND_DATAA sub = One("sub");
    EXPECT_STREQ(sub.cFileName, "Sub");
    // Compared for equality, so a folder must not carry the archive bit that plain files have.
    EXPECT_EQ(sub.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);

    WIN32_FIND_DATAA c = One("C.TXT");
    EXPECT_STREQ(c.cFileName, "c.txt");
    EXPECT_EQ(c.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    // Five bytes, the length of the text "c.txt" written by SetUp.
    EXPECT_EQ(c.nFileSizeLow, 5u);
    EXPECT_EQ(c.nFileSizeHigh, 0u);
    EXPECT_EQ(Ticks(c.ftLastWriteTime), Ticks(FromUnix(kStamp)));
    EXPECT_EQ(One("README").dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);

    // Valid 8.3 names have no short name; others get one, numbered in the
    // folder's listing order.
    struct Case {
        const char* name;
        const char* shortName;
    };
    // Lower case alone does not call for a short name, as A.jpg shows. Otherwise the name is
    // upper-cased, loses its spaces, and is cut to six characters plus a number, with three for
    // the extension: "my photo.jpg" gives MYPHOT~1.JPG. Numbers count per stem, so MYPHOT starts
    // again at 1.
    const Case cases[] = {
        {"A.jpg", ""},
        {"README", ""},
        {"LongFileName.jpeg", "LONGFI~1.JPE"},
        {"LongFileNameB.jpeg", "LONGFI~2.JPE"},
        {"my photo.jpg", "MYPHOT~1.JPG"},
    };
    for (const Case& k : cases) {
        // Each name is looked up alone, yet LongFileNameB.jpeg must still get ~2. The number
        // therefore has to come from the whole folder, not from the matches of this search.
        EXPECT_STREQ(One(k.name).cAlternateFileName, k.shortName) << k.name;
    }
}

TEST_F(FsFind, HandlesAndTheRootFolder) {
    WIN32_FIND_DATAA data;
    // The drive's root stands for the host's root folder, which is why tmp and usr are expected
    // below.
    HANDLE h = FindFirstFileA("C:\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The root has no "." or ".." entries.
    std::vector<std::string> names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tmp") + std::count(names.begin(), names.end(), "usr"), 2);

    // Closing ends the handle for good: a second close and a further read both fail with the same
    // error. No other search is opened in between, so the value cannot have been handed out again.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A find handle is not a file handle.
    h = FindFirstFileA((dir.prefix() + "*").c_str(), &data);
    EXPECT_FALSE(host::FsIsFileHandle(h));
    FindClose(h);
}

TEST(FsFindNames, MachineNamesAreListedInTheAnsiCodePage) {
    TempDir dir;
    support::WriteFileText(dir / "caf\xC3\xA9.txt", "");             // café.txt
    support::WriteFileText(dir / "\xE2\x82\xAC.txt", "");             // the euro sign, 0x80 in the code page
    // In the reversible form each such letter keeps its three UTF-8 bytes behind a 0x81 marker, so
    // this name is listed with two markers.
    support::WriteFileText(dir / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "");  // two letters the code page lacks
    // A byte that cannot be decoded is kept behind a different marker, 0x8D, so the file still
    // appears in the listing.
    support::WriteFileText(dir / "bad\xFF.txt", "");                   // not UTF-8 at all
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir.prefix() + "*.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    // In byte order of the upper-case names; what the code page lacks is in
    // the reversible form.
    EXPECT_EQ(names, (Names{"bad\x8D\xFF.txt", "caf\xE9.txt", "\x80.txt", "\x81\xE6\x97\xA5\x81\xE6\x9C\xAC.txt"}));
    // Upper case of the code page's own letters finds the file too.
    h = FindFirstFileA((dir.prefix() + "CAF\xC9.TXT").c_str(), &data);
    // 0xC9 is the capital of 0xE9, so case folding has to cover the code page's accented letters,
    // not just A to Z.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "caf\xE9.txt");
    FindClose(h);
}

TEST(FsTime, DosDateAndTime) {
    struct Case {
        std::int64_t unixSeconds;
        bool ok;
        WORD date, time;
    };
    // The date packs year minus 1980, month and day; the time packs hours, minutes and seconds
    // halved. For kStamp, 2020 gives 40 and 31 seconds give 15, losing the odd second. Seven year
    // bits end at 1980 + 127 = 2107, and the failing rows lie just outside that range.
    const Case cases[] = {
        {315532800, true, 0x0021, 0x0000},                                   // 1980-01-01 00:00:00
        {kStamp, true, WORD((40 << 9) | (6 << 5) | 15), WORD((13 << 11) | (45 << 5) | 15)},
        {4354819198, true, WORD((127 << 9) | (12 << 5) | 31), WORD((23 << 11) | (59 << 5) | 29)},  // 2107-12-31 23:59:58
        {315532799, false, 0, 0},                                            // 1979-12-31 23:59:59
        {4354819200, false, 0, 0},                                           // 2108-01-01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unixSeconds);
        FILETIME ft = FromUnix(c.unixSeconds);
        WORD date = 0, time = 0;
        EXPECT_EQ(FileTimeToDosDateTime(&ft, &date, &time), c.ok ? TRUE : FALSE);
        // After a refusal the outputs are not checked, as the zeros in those rows are only
        // fillers.
        if (c.ok) {
            EXPECT_EQ(date, c.date);
            EXPECT_EQ(time, c.time);
        }
    }
    SYSTEMTIME st;
    // 1234567 ticks are 123.4567 ms; the fraction is cut off, leaving 123.
    FILETIME ft = FromTicks(Ticks(FromUnix(kStamp)) + 1234567);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2020);
    EXPECT_EQ(st.wMonth, 6);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
    EXPECT_EQ(st.wMilliseconds, 123);
    // Tick zero is the start of the FILETIME range and must convert like any other time.
    FILETIME early = FromTicks(0);
    ASSERT_TRUE(FileTimeToSystemTime(&early, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wDayOfWeek, 1);  // 1 January 1601 was a Monday
}

TEST(FsTime, LocalTimeAddsTheZoneBias) {
    FILETIME utc = FromUnix(kStamp), local;
    // The bias is in minutes and is added to UTC: 120 moves the time 7200 seconds ahead, and -300
    // moves it 18000 back. This is the opposite sign to the Bias field of the Windows time zone
    // structure.
    host::FsSetTimeZoneBias(120);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(FromUnix(kStamp + 7200)));
    host::FsSetTimeZoneBias(-300);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(FromUnix(kStamp - 18000)));
    // The bias is set through a free function, not an object that ends with the test, so it is
    // cleared here to keep it from later tests.
    host::FsClearTimeZoneBias();
}

}  // namespace
