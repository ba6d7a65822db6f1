#include "script/script_params.h"

#include <gtest/gtest.h>

#include <string>

#include "script_env.h"

namespace {

struct ScanCase {
    const char* text;
    bool stopAtBlank, skipBlanks, stopAtLineEnd, stopAtEquals, skipLineEnds;
    int stop;  // offset where the scan stops
};

TEST(ScriptScan, StopsWhereEachFlagCombinationSays) {
    const ScanCase cases[] = {
        // No flag: runs to the end.
        {"a b=c\nd", false, false, false, false, false, 7},
        // One stop flag each, outside quotes.
        {"ab c=d\ne", true, false, false, false, false, 2},
        {"ab\tc", true, false, false, false, false, 2},
        {"ab c=d\ne", false, false, true, false, false, 6},
        {"ab\rc", false, false, true, false, false, 2},
        {"ab c=d\ne", false, false, false, true, false, 4},
        // Quotes protect blanks, line ends and '='.
        {"\"a b\" c", true, false, false, false, false, 5},
        {"\"a\nb\"\nc", false, false, true, false, false, 5},
        {"\"a=b\"=c", false, false, false, true, false, 5},
        {"\"a b", true, false, false, false, false, 4},  // unclosed: to the end
        // Skipping: blanks and line ends are passed, anything else stops.
        {" \t\r\nx", false, true, false, false, false, 4},
        {"   ", false, true, false, false, false, 3},
        // Skipping blanks with the line end stop: a line end stops too.
        {"  \nx", false, true, true, false, false, 2},
        {"  x", false, true, true, false, false, 2},
        // Line ends skipped: the first character after the run.
        {"\r\n\r\nx", false, false, false, false, true, 4},
        {"x", false, false, false, false, true, 0},
        // A quote stops the skips like any other character.
        {" \"", false, true, true, false, false, 1},
        // Combinations of stops: the first that applies.
        {"k=v w", true, false, true, true, false, 1},
        {"k v=w", true, false, true, true, false, 1},
        {"kv\n=", true, false, true, true, false, 2},
        {"", true, true, true, true, true, 0},
    };
    for (const ScanCase& c : cases) {
        const char* stop =
            ScriptScan(c.text, c.stopAtBlank, c.skipBlanks, c.stopAtLineEnd, c.stopAtEquals, c.skipLineEnds);
        EXPECT_EQ(stop - c.text, c.stop) << '"' << c.text << "\" flags " << c.stopAtBlank << c.skipBlanks
                                         << c.stopAtLineEnd << c.stopAtEquals << c.skipLineEnds;
    }
}

TEST(ScriptScan, NamedCombinations) {
    const char text[] = "one two\r\n\n  three";
    EXPECT_EQ(ScriptLineEnd(text) - text, 7);
    EXPECT_EQ(ScriptNextLine(text) - text, 10);
    EXPECT_EQ(ScriptSkipBlanks(text + 10) - text, 12);
    EXPECT_EQ(*ScriptNextLine("last"), 0);
}

class ScriptParamsTest : public ScriptEnv {};

TEST_F(ScriptParamsTest, ResetPresetsTheUnsetValues) {
    ScriptParams p;
    p.name = AllocString("x");
    ScriptResetParams(p);
    EXPECT_EQ(p.width, kParamUnset);
    EXPECT_EQ(p.reload, kParamUnset);
    EXPECT_EQ(p.innerColor, kColorUnset);
    EXPECT_EQ(p.shadowColor, kColorUnset);
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.path, nullptr);
}

// The fields a case checks are read through these names.
std::string Text(const char* field) { return field != nullptr ? std::string(field) : "<null>"; }

TEST_F(ScriptParamsTest, ParsesKeyValueLists) {
    SetString("w", "40");
    MakeBitmap("pic", 30, 20);
    struct Case {
        const char* list;
        std::int32_t width, height;
        COLORREF innerColor;
        const char *name, *text, *source;
    };
    const std::int32_t U = kParamUnset;
    const COLORREF C = kColorUnset;
    const Case cases[] = {
        {"width=10 width=20", 20, U, C, nullptr, nullptr, nullptr},  // the later value wins
        {"Width=10 HEIGHT=5", 10, 5, C, nullptr, nullptr, nullptr},  // keys ignore case
        {"text=", U, U, C, nullptr, "", nullptr},                    // empty, not null
        {"source = a.jpg", U, U, C, nullptr, nullptr, "a.jpg"},      // blanks around '='
        {"source==  a.jpg", U, U, C, nullptr, nullptr, "a.jpg"},     // every '=' passed
        {"name=\"my pic\"", U, U, C, "my pic", nullptr, nullptr},
        {"name=\"my pic", U, U, C, "\"my pic", nullptr, nullptr},    // the quote stays
        {"name=\"a\"b\"", U, U, C, "a\"b", nullptr, nullptr},        // inner quotes stay
        {"name=a\" b\"c text=t", U, U, C, "a\" b\"c", "t", nullptr},  // a quote protects the blank
        {"text=\"", U, U, C, nullptr, "\"", nullptr},                // one quote is no pair
        {"width=(w-10) height=w*50%", -10, 0, C, nullptr, nullptr, nullptr},  // a plain string name is 0
        {"width=($w-10) height=$w*50%", 30, 20, C, nullptr, nullptr, nullptr},
        {"width=$w height=pic.height", 40, 20, C, nullptr, nullptr, nullptr},
        {"innerColor=#FF0000", U, U, 0x0000FF, nullptr, nullptr, nullptr},
        {"innerColor=", U, U, 0, nullptr, nullptr, nullptr},         // an empty colour is black
        {"width=", 0, U, C, nullptr, nullptr, nullptr},              // an empty number is 0
        {"nosuch=1 hwnd=3 begin=4", U, U, C, nullptr, nullptr, nullptr},  // no field: ignored
        {"= width=6", 6, U, C, nullptr, nullptr, nullptr},           // an empty key is stepped over
        {"=5 width=6", U, U, C, nullptr, nullptr, nullptr},          // key 5 takes "width=6" as its value
        {"  \t", U, U, C, nullptr, nullptr, nullptr},
        {"width=1\nheight=2", 1, U, C, nullptr, nullptr, nullptr},   // the list ends with the line
    };
    for (const Case& c : cases) {
        ScriptParams p;
        EXPECT_EQ(ScriptParseParams(c.list, p), 0);
        EXPECT_EQ(p.width, c.width) << c.list;
        EXPECT_EQ(p.height, c.height) << c.list;
        EXPECT_EQ(p.innerColor, c.innerColor) << c.list;
        EXPECT_EQ(Text(p.name), Text(c.name)) << c.list;
        EXPECT_EQ(Text(p.text), Text(c.text)) << c.list;
        EXPECT_EQ(Text(p.source), Text(c.source)) << c.list;
    }
}

TEST_F(ScriptParamsTest, EveryFieldTakesTheKeywordOfItsName) {
    ScriptParams p;
    ScriptParseParams("goto=a call=b double=c crop=3 top=4 size=s emboss=5 reload=6 shadowColor=0000ff "
                      "backlight=00ff00 outerColor=ff0000 path=p in=i out=o",
                      p);
    EXPECT_EQ(Text(p.gotoLabel), "a");
    EXPECT_EQ(Text(p.call), "b");
    EXPECT_EQ(Text(p.doubleClick), "c");
    EXPECT_EQ(p.crop, 3);
    EXPECT_EQ(p.top, 4);
    EXPECT_EQ(Text(p.size), "s");
    EXPECT_EQ(p.emboss, 5);
    EXPECT_EQ(p.reload, 6);
    EXPECT_EQ(p.shadowColor, RGB(0, 0, 0xFF));
    EXPECT_EQ(p.backlight, RGB(0, 0xFF, 0));
    EXPECT_EQ(p.outerColor, RGB(0xFF, 0, 0));
    EXPECT_EQ(Text(p.path), "p");
    EXPECT_EQ(Text(p.in), "i");
    EXPECT_EQ(Text(p.out), "o");
}

TEST_F(ScriptParamsTest, LongKeysAndValuesAreKeptWhole) {
    const std::string value(5000, 'v');
    const std::string key = std::string(300, 'k');
    ScriptParams p;
    ScriptParseParams((key + "=1 name=" + value + " width=7").c_str(), p);
    EXPECT_EQ(Text(p.name), value);
    EXPECT_EQ(p.width, 7);
}

TEST_F(ScriptParamsTest, ParsingAgainFreesTheOldTexts) {
    ScriptParams p;
    ScriptParseParams("name=a text=b", p);
    ScriptParseParams("source=c", p);
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.text, nullptr);
    EXPECT_EQ(Text(p.source), "c");
}

TEST(AllocString, CopiesTheText) {
    char* copy = AllocString("abc");
    EXPECT_STREQ(copy, "abc");
    std::free(copy);
}

}  // namespace
