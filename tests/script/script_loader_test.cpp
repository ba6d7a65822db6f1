#include "script/script_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/desktop/user.h"
#include "host/desktop/user_test.h"
#include "platform/pack_index.h"
#include "script_env.h"
#include "support/support.h"

namespace {

using Functions = std::vector<std::pair<std::string, std::string>>;

Functions Stored() {
    Functions all;
    for (std::size_t i = 0; i < ScriptFunctionCount(); ++i)
        all.emplace_back(ScriptFunctionAt(i).name, ScriptFunctionAt(i).body);
    return all;
}

class ScriptLoader : public ScriptEnv {};

TEST_F(ScriptLoader, CutsTextsIntoFunctions) {
    struct Case {
        const char* text;
        Functions functions;
    };
    const Case cases[] = {
        {"begin f\r\nx=1\r\nend\r\n", {{"f", "x=1\r\n"}}},
        {"begin f\nx=1\ny=2\nend\n", {{"f", "x=1\ny=2\n"}}},
        {"begin f\rx=1\rend\r", {{"f", "x=1\r"}}},
        // Mixed line ends; indentation and blank lines go, each line end run stays.
        {"begin f\r\n  x=1\n\n\t y=2\r\r\n   \r\n   end\n", {{"f", "x=1\n\ny=2\r\r\n"}}},
        {"  \tbegin f\n\tx\n\tend\n", {{"f", "x\n"}}},
        // "beginner" opens nothing; "Begin" and "END" work.
        {"beginner\nx\nend\nBegin g\ny\nEND\n", {{"g", "y\n"}}},
        {"begin\n\n  name  extra\nx\nend\n", {{"name", "x\n"}}},  // the name from the next non-empty line
        {"begin f extra words\nx\nend\n", {{"f", "x\n"}}},
        // A nested "begin" is a body line; the first "end" closes the outer block.
        {"begin outer\nbegin inner\nx\nend\ny\nend\n", {{"outer", "begin inner\nx\n"}}},
        // A block without "end" is dropped with the rest of the text.
        {"begin a\nx\nend\nbegin b\ny\nbegin c\nz\n", {{"a", "x\n"}}},
        // A final "end" without a line end closes the block.
        {"begin f\nx\nend", {{"f", "x\n"}}},
        {"begin f\nx\nend  ", {{"f", "x\n"}}},
        {"begin f\nx\nendless\nend;\nend\n", {{"f", "x\nendless\nend;\n"}}},
        {"begin f\nend\n", {{"f", ""}}},
        {"begin", {}},
        {"begin   ", {}},
        {"comment\nbegin a\nx\nend\nmore comment\nbegin b\ny\nend\n", {{"a", "x\n"}, {"b", "y\n"}}},
        {"begin \"my f\"\nx\nend\n", {{"\"my f\"", "x\n"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ScriptFreeAll();
        ScriptParseText(c.text);
        EXPECT_EQ(Stored(), c.functions) << c.text;
    }
}

TEST_F(ScriptLoader, LongNamesAreKeptWhole) {
    const std::string name(300, 'n');
    ScriptParseText(("begin " + name + "\nx\nend\n").c_str());
    ASSERT_EQ(ScriptFunctionCount(), 1u);
    EXPECT_EQ(ScriptFunctionAt(0).name, name);
}

TEST_F(ScriptLoader, AKeywordNamedFunctionRaisesABoxAndIsKept) {
    ScriptParseText("begin width\nx=1\nend\nbegin Text\ny\nend\nbegin fine\nz\nend\n");
    EXPECT_EQ(ScriptFunctionCount(), 3u);
    const auto boxes = host::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[0].text, "width");
    EXPECT_EQ(boxes[0].caption, "FUNC=KEYWORD");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[1].text, "Text");
}

TEST_F(ScriptLoader, LoadsTheProgramFolderInNameOrderAndTheDataFileScriptLast) {
    support::TempDir dir;
    const std::string oldFolder = ProgramFolder();
    SetProgramFolder(dir.prefix().c_str());
    support::WriteFileText(dir / "B.scr", "begin who\nb\nend\nbegin fromB\nx\nend\n");
    support::WriteFileText(dir / "a.SCR", "begin who\na\nend\n");
    support::WriteFileText(dir / "c.scr", "begin who\nc\nend\n");
    support::WriteFileText(dir / "empty.scr", "");
    support::WriteFileText(dir / "notes.txt", "begin notes\nn\nend\n");
    std::filesystem::create_directory(dir / "data");
    support::WriteFileText(dir / "data" / "pack.scr", "begin who\npack\nend\n");
    EXPECT_EQ(ScriptLoadAll((dir.prefix() + "data/pack.dat").c_str()), 0);
    SetProgramFolder(oldFolder.c_str());

    const Functions expected = {
        {"who", "a\n"}, {"who", "b\n"}, {"fromB", "x\n"}, {"who", "c\n"}, {"who", "pack\n"},
    };
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(ScriptFindFunction("WHO")->body, "a\n");  // the first in load order
    EXPECT_EQ(ScriptFindFunction("frombe"), nullptr);
}

TEST_F(ScriptLoader, TheDataFileScriptNeedsAnExtension) {
    support::TempDir dir;
    const std::string oldFolder = ProgramFolder();
    SetProgramFolder((dir.prefix() + "none/").c_str());
    support::WriteFileText(dir / "pack.scr", "begin f\nx\nend\n");
    support::WriteFileText(dir / "packscr", "begin g\nx\nend\n");
    ScriptLoadAll((dir.prefix() + "pack").c_str());
    EXPECT_EQ(ScriptFunctionCount(), 0u);
    ScriptLoadAll((dir.prefix() + "pack.").c_str());
    ScriptLoadAll((dir.prefix() + "pack.other").c_str());
    SetProgramFolder(oldFolder.c_str());
    EXPECT_EQ(ScriptFunctionCount(), 2u);
    EXPECT_EQ(ScriptParseFile((dir.prefix() + "missing.scr").c_str()), -1);
}

}  // namespace
