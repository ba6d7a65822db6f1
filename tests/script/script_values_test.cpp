#include "script/script_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/pack_index.h"
#include "script_env.h"

namespace {

class ScriptValues : public ScriptEnv {};

TEST_F(ScriptValues, EvaluatesExpressions) {
    MakeBitmap("pic", 120, 45);
    SetString("a", "7");
    SetString("b", "$a");       // followed further
    SetString("w", "  -30xyz");  // the number at the start of the text
    SetString("big", "99999999999");
    SetString("small", "-99999999999");
    SetString("min", "-2147483648");
    SetString("minus1", "-1");
    SetString("cyc1", "$cyc2");
    SetString("cyc2", "$cyc1");
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"2+3*4", 20},  // left to right, no precedence
        {"10-2-3", 5},
        {"7/2", 3},
        {"-7/2", -3},   // truncates toward zero
        {"-5", -5},     // an empty name is 0
        {"200+10%", 220},
        {"200-10%", 180},
        {"50%", 0},
        {"100/50%", 200},
        {"5/0", 0},
        {"5/0%", 0},
        {"1 + 2", 1},   // the blank is an operator that changes nothing
        {"", 0},
        {"  12", 12},   // leading blanks go
        {"\"(1+2)\"", 3},
        {"\"", 0},
        {"pic.width-10", 110},
        {"pic(width)", 120},
        {"pic(height)*2", 90},
        {"pic(nothing)", 0},
        {"pic.nothing", 0},
        {"nosuch.width", 0},
        {"pic", 0},     // a plain name asks with id -1
        {"a", 0},       // a string object answers null there
        {"$a", 7},
        {"$a*50%", 3},
        {"$b+1", 8},
        {"$w", -30},
        {"$nosuch", 0},
        {"$cyc1", 0},   // a cycle of names ends
        {"(2+3)*4", 20},
        {"2*(3+4)", 14},
        {"((1+2)*(3+4))", 21},
        {"()", 0},
        {"(2+3", 5},    // an unclosed '(' takes the rest
        {"2*(3+4", 14},
        {"(", 0},
        {"3x4", 3},     // a stray character changes nothing
        {"3x4+1", 4},
        {"2147483647+1", INT32_MIN},
        {"-2147483647-2", INT32_MAX},
        {"0-2147483647-1", INT32_MIN},
        {"$min/$minus1", INT32_MIN},    // the one quotient that does not fit wraps
        {"$min*$minus1", INT32_MIN},
        {"$min-1", INT32_MAX},
        // Read left to right: 0 - 2147483647 (saturated), / (empty name) 0, - 1.
        {"-2147483648/-1", -1},
        {"65536*65536", 0},
        {"100000*100000%", 14100654},  // the product wraps before the division by 100
        {"2147483647*100%", -1},       // (-100 wrapped) / 100
        {"99999999999", INT32_MAX},    // digit runs saturate
        {"0-99999999999", INT32_MIN + 1},
        {"$big", INT32_MAX},
        {"$small", INT32_MIN},
        {"12345678901234567890123", INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptEvaluate(c.text), c.value) << c.text;
    EXPECT_EQ(ScriptEvaluate(nullptr), 0);
}

TEST_F(ScriptValues, QuoteStateCarriesFromOneNameToTheNext) {
    SetString("x+y", "5");
    // The '+' inside the quotes is part of the name; quotes are part of it too.
    EXPECT_EQ(ScriptEvaluate("$\"x+y\""), 0);
    // After an unclosed quote every operator belongs to the name.
    EXPECT_EQ(ScriptEvaluate("1+\"2+3"), 1);
}

TEST_F(ScriptValues, NestingBeyondTheBoundGivesZero) {
    auto nested = [](int depth) { return std::string(depth, '(') + "5" + std::string(depth, ')'); };
    EXPECT_EQ(ScriptEvaluate(nested(256).c_str()), 5);
    EXPECT_EQ(ScriptEvaluate(nested(257).c_str()), 0);
    EXPECT_EQ(ScriptEvaluate(("1+" + nested(100000)).c_str()), 1);
    EXPECT_EQ(ScriptEvaluate(std::string(100000, '(').c_str()), 0);
}

TEST_F(ScriptValues, ParsesColours) {
    SetString("c", "#00ff00");
    SetString("d", "$c");
    struct Case {
        const char* text;
        COLORREF color;
    };
    const Case cases[] = {
        {"#FF8000", 0x0080FF},
        {"ff8000", 0x0080FF},
        {"#12345678", RGB(0x34, 0x56, 0x78)},  // the last six digits count
        {"1234", RGB(0, 0x12, 0x34)},
        {"#FFzz00", RGB(0xFF, 0, 0)},          // stray characters are zero digits
        {"#F-F", RGB(0, 0x0F, 0x0F)},
        {"", 0},
        {"#", 0},
        {"$c", RGB(0, 0xFF, 0)},
        {"$d", RGB(0, 0xFF, 0)},
        {"$nothing", 0},  // stays "$nothing": no hexadecimal digit in it
        {"$cab", RGB(0, 0x0C, 0xAB)},  // likewise, but these letters are digits
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptParseColor(c.text), c.color) << c.text;
    EXPECT_EQ(ScriptParseColor(nullptr), 0u);
}

TEST_F(ScriptValues, ResolvesPathsAgainstTheDataFolder) {
    SetLaunchDataFolder("C:\\data\\");
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {"pics\\a.jpg", "C:\\data\\pics\\a.jpg"},
        {"*/a.jpg", "*/a.jpg"},
        {"*/%.%a", "*/%.%a"},  // packed names are left alone
        {".\\a.jpg", "a.jpg"},
        {".\\C:\\x", "C:\\x"},
        {".x", ".x"},
        {"./x", "./x"},
        {".", "."},
        {"..\\up", "C:\\data\\..\\up"},
        {"*.jpg", "C:\\data\\*.jpg"},
        {"%.%x", "C:\\data\\C:\\data\\x"},
        {".\\%.%x", "C:\\data\\x"},
        {".%.%", ".C:\\data\\"},
        {"a%.%b%.%", "C:\\data\\aC:\\data\\bC:\\data\\"},
        {"%.", "C:\\data\\%."},
        {"", "C:\\data\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptResolvePath(c.text), c.path) << c.text;
    EXPECT_EQ(ScriptResolvePath(nullptr), "C:\\data\\");
}

TEST_F(ScriptValues, PathsOfMoreThan259CharactersResolveToNothing) {
    SetLaunchDataFolder("C:\\d\\");  // five characters
    EXPECT_EQ(ScriptResolvePath(std::string(254, 'x').c_str()).size(), 259u);
    EXPECT_EQ(ScriptResolvePath(std::string(255, 'x').c_str()), "");
    EXPECT_EQ(ScriptResolvePath(("*/" + std::string(258, 'x')).c_str()), "");
    EXPECT_EQ(ScriptResolvePath((".\\" + std::string(259, 'x')).c_str()).size(), 259u);
}

TEST_F(ScriptValues, WithoutADataFileTheProgramFolderServes) {
    const std::string old = ProgramFolder();
    SetProgramFolder("C:\\prog\\");
    EXPECT_EQ(ScriptResolvePath("a.jpg"), "C:\\prog\\a.jpg");
    SetProgramFolder(old.c_str());
}

}  // namespace
