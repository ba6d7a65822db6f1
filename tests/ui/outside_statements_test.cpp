#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/user_test.h"
#include "host/shell/exec.h"
#include "support/support.h"
#include "ui_env.h"

namespace {

class OutsideStatements : public UiEnv {
protected:
    void TearDown() override {
        host::ResetBrowserProgram();
        UiEnv::TearDown();
    }
    // A copy of the recorder at the path; returns the path of its record.
    static std::filesystem::path PlaceRecorder(const std::filesystem::path& at) {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::copy_file(UI_ARGV_RECORDER, at);
        return at.string() + ".args";
    }
    // The arguments the recorder was started with, waiting for it to write them.
    static std::vector<std::string> Recorded(const std::filesystem::path& record) {
        for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string bytes = support::ReadFileText(record);
        std::vector<std::string> args;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find('\0', start);
            args.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }
};

TEST_F(OutsideStatements, BeepAndMessageBox) {
    Run("beep\ncap=Title\nmessagebox name=$cap text=\"Hello there\"\nmessagebox name=only");
    EXPECT_EQ(host::RecordedBeeps(), std::vector<UINT>{0xFFFFFFFF});
    const auto boxes = host::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[0].caption, "Title");
    EXPECT_EQ(boxes[0].text, "Hello there");
    EXPECT_EQ(boxes[0].type, MB_OK);
}

TEST_F(OutsideStatements, ExecPassesNameAndDestUnchanged) {
    support::TempDir dir;
    SetLaunchDataFolder(dir.prefix());
    const auto record = PlaceRecorder(dir / "my tools" / "run;me \"now\"");
    // The names reach the script through string objects, as a package would hand them over.
    ObjCreate("string", "prog", const_cast<char*>("my tools/run;me \"now\""));
    ObjCreate("string", "folder", const_cast<char*>("pics and; $(stuff) \"x\""));
    Run("exec name=$prog dest=$folder");
    EXPECT_EQ(Recorded(record), std::vector<std::string>{"-folder=" + dir.prefix() + "pics and; $(stuff) \"x\""});
}

TEST_F(OutsideStatements, ExecWithoutDestPassesNoArgument) {
    support::TempDir dir;
    SetLaunchDataFolder(dir.prefix());
    const auto record = PlaceRecorder(dir / "plain");
    Run("exec name=plain");
    std::filesystem::path rec = record;
    EXPECT_TRUE(Recorded(rec).empty());
    EXPECT_TRUE(std::filesystem::exists(rec));
}

TEST_F(OutsideStatements, NetHandsTheUrlToTheBrowserAsOneArgument) {
    support::TempDir dir;
    SetLaunchDataFolder("C:\\pack\\");
    const auto record = PlaceRecorder(dir / "browser");
    host::SetBrowserProgram((dir / "browser").string());
    ScriptParseText("begin noBrowser\nfallback=yes\nend\n");
    Run("net name=\"http://example.invalid/a b?c=1;d\"");
    EXPECT_EQ(Recorded(record), std::vector<std::string>{"http://example.invalid/a b?c=1;d"});
    EXPECT_EQ(Str("fallback"), "<null>");
    std::filesystem::remove(record);
    Run("net name=%loaderpath%help.htm");
    EXPECT_EQ(Recorded(record), std::vector<std::string>{"C:\\pack\\help.htm"});
}

TEST_F(OutsideStatements, NoBrowserRunsWhenTheBrowserIsNotTried) {
    ScriptParseText("begin noBrowser\nfallback=($fallback+1)\nend\n");
    const char* lines[] = {
        "net name=-option",             // an option is never started
        "net name=http://x bits=1",     // bits asks for the fallback at once
    };
    int expected = 0;
    for (const char* line : lines) {
        Run(line);
        EXPECT_EQ(Str("fallback"), std::to_string(++expected)) << line;
    }
    host::SetBrowserProgram(std::nullopt);
    Run("net name=http://x");
    EXPECT_EQ(Str("fallback"), std::to_string(++expected));
}

}  // namespace
