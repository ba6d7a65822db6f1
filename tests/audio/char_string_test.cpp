// CharString: construction, comparison, the trims, the parts of a text, the
// searches, the edits and the stream operators, with their edge cases.

#include "audio/decode/char_string.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string S(const CharString& s) { return std::string(s.Text(), std::size_t(s.Length())); }

TEST(CharString, Construction) {
    EXPECT_EQ(S(CharString()), "");
    EXPECT_EQ(S(CharString('x')), "x");
    EXPECT_EQ(S(CharString("text")), "text");
    EXPECT_EQ(S(CharString("abcdef", 3)), "abc");
    EXPECT_EQ(S(CharString(-1234)), "-1234");
    EXPECT_EQ(S(CharString(0)), "0");
    const CharString a("copy");
    CharString b(a);
    EXPECT_EQ(S(b), "copy");
    b = b;   // the same object: nothing happens
    EXPECT_EQ(S(b), "copy");
    b = CharString("other");
    EXPECT_EQ(S(b), "other");
    EXPECT_EQ(S(a), "copy");
    CharString c;
    c.AssignFrom("abc\0def", 10);
    EXPECT_EQ(S(c), "abc");
    c.AssignFrom("abcdef", 4);
    EXPECT_EQ(S(c), "abcd");
    c.SetLength(20);
    EXPECT_EQ(c.Length(), 20);
    EXPECT_STREQ(c.Text(), "");
    std::snprintf(c.Buffer(), 21, "%s", "written");
    EXPECT_STREQ(c.Text(), "written");
}

TEST(CharString, ConcatenationAndComparison) {
    CharString a("ab");
    EXPECT_EQ(S(a + CharString("cd")), "abcd");
    EXPECT_EQ(S(a), "ab");
    a.Append(CharString("xy")).Append(CharString(""));
    EXPECT_EQ(S(a), "abxy");
    // Unsigned bytes; a shorter prefix is less.
    EXPECT_TRUE(CharString("ab") < CharString("abc"));
    EXPECT_TRUE(CharString("abc") > CharString("ab"));
    EXPECT_TRUE(CharString("a\x80") > CharString("a\x7f"));
    EXPECT_TRUE(CharString("abc") == CharString("abc"));
    EXPECT_TRUE(CharString("abc") != CharString("abd"));
    EXPECT_TRUE(CharString("abc") <= CharString("abc"));
    EXPECT_TRUE(CharString("abd") >= CharString("abc"));
    EXPECT_FALSE(CharString("") < CharString(""));
    EXPECT_EQ(CharString("HeLLo").CompareNoCase(CharString("hello")), 0);
    EXPECT_LT(CharString("apple").CompareNoCase(CharString("BANANA")), 0);
    EXPECT_GT(CharString("Zoo").CompareNoCase(CharString("zo")), 0);
}

TEST(CharString, Trims) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* both;
    };
    const Case cases[] = {
        {"  a b \t\n", "a b \t\n", "  a b", "a b"},
        {"   ", "", " ", ""},   // trim right keeps the first character
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {" x", "x", " x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CharString left(c.text), right(c.text), both(c.text);
        left.TrimLeft();
        right.TrimRight();
        both.Trim();
        EXPECT_EQ(S(left), c.left);
        EXPECT_EQ(S(right), c.right);
        EXPECT_EQ(S(both), c.both);
    }
}

TEST(CharString, PartsAndSearches) {
    const CharString s("abcabc");
    EXPECT_EQ(S(s.Left(2)), "ab");
    EXPECT_EQ(S(s.Left(99)), "abcabc");
    EXPECT_EQ(S(s.Right(2)), "bc");
    EXPECT_EQ(S(s.Right(99)), "abcabc");
    EXPECT_EQ(S(s.Middle(2, 3)), "cab");
    EXPECT_EQ(S(s.Middle(4, 10)), "bc");
    EXPECT_EQ(S(s.Middle(3)), "abc");
    EXPECT_EQ(S(CharString("abc").Middle(5, 3)), "");
    EXPECT_EQ(S(CharString("abc").Middle(3, 1)), "");
    EXPECT_EQ(s.Find(CharString("bc")), 1);
    EXPECT_EQ(s.Find(CharString("bc"), 2), 4);
    EXPECT_EQ(s.Find(CharString("bc"), 5), -1);
    EXPECT_EQ(s.Find(CharString("x")), -1);
    EXPECT_EQ(s.Find(CharString("")), 0);
    EXPECT_EQ(CharString("ab").Find(CharString("abc")), -1);
    EXPECT_EQ(s.FindLast(CharString("ab")), 3);
    EXPECT_EQ(s.FindLast(CharString("x")), -1);
    EXPECT_EQ(CharString("abc").FindLast(CharString("abcd")), -1);
}

TEST(CharString, Edits) {
    CharString s("hello");
    s.Insert(CharString(", world"), 5);
    EXPECT_EQ(S(s), "hello, world");
    s.Insert(CharString(">"), 0);
    s.Insert(CharString("<"), 99);
    EXPECT_EQ(S(s), ">hello, world<");
    s.Delete(6, 7);
    EXPECT_EQ(S(s), ">hello<");
    s.Delete(5, 99);
    EXPECT_EQ(S(s), ">hell");
    s.UpperCase(1, 2);
    EXPECT_EQ(S(s), ">HEll");
    s.UpperCase(3, 99);
    s.LowerCase(0, 2);
    EXPECT_EQ(S(s), ">hELL");
    s.Delete(-3, 2);
    EXPECT_EQ(S(s), "ELL");
}

TEST(CharString, StreamOperators) {
    std::ostringstream out;
    out << CharString("line one") << '|';
    EXPECT_EQ(out.str(), "line one|");
    std::istringstream in("first line\nsecond\n" + std::string(1500, 'z'));
    CharString s;
    in >> s;
    EXPECT_EQ(S(s), "first line");
    in >> s;
    EXPECT_EQ(S(s), "second");
    in >> s;
    EXPECT_EQ(s.Length(), 1024);   // at most 1024 characters of a line
}

}  // namespace
