#include "script/keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Keywords, EveryKeywordIsFoundByItsNameInAnyCase) {
    std::set<std::string> seen;
    for (std::int32_t id = 0; id < kKeywordCount; ++id) {
        const Keyword& kw = ScriptKeyword(id);
        EXPECT_EQ(kw.id, id);
        std::string upper = kw.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ScriptFindKeyword(kw.name), id) << kw.name;
        EXPECT_EQ(ScriptFindKeyword(upper.c_str()), id) << upper;
        EXPECT_TRUE(seen.insert(upper).second) << "duplicate " << kw.name;
    }
}

TEST(Keywords, IdsAreTheRowPositions) {
    struct Case {
        const char* word;
        std::int32_t id;
    };
    const Case cases[] = {
        {"beep", 0},        {"THUMBAREA", 8},    {"width", 14},      {"bottom", 19},
        {"windowbottom", 47}, {"innerColor", 49}, {"outerXparY", 64}, {"shadowColor", 69},
        {"if", 97},         {"call", 99},        {"in", 100},        {"pan", 109},
        {"path", 129},      {"reload", 133},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptFindKeyword(c.word), c.id) << c.word;
}

TEST(Keywords, UnknownWordsGiveMinusOne) {
    for (const char* word : {"thumb", "", "widths", "bee", "zzz", "reloads", "a"})
        EXPECT_EQ(ScriptFindKeyword(word), -1) << word;
    EXPECT_EQ(ScriptFindKeyword(nullptr), -1);
}

}  // namespace
