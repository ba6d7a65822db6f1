// The command line, and a whole run of the program on the headless desktop:
// scripts loaded from the program's folder, "init" and then "postInit" once,
// the main window sized to the show, and the end by the script's "exit".
#include <gtest/gtest.h>

#include "host/desktop/user.h"
#include "host/desktop/user_test.h"
#include "host/kernel/handles.h"
#include "host/kernel/process.h"
#include "platform/pack_index.h"
#include "player/launch_state.h"
#include "player/win_main.h"
#include "player_fixture.h"

namespace {

struct CommandCase {
    const char* line;
    const char* dataFilePath;
    const char* dataDir;  // null: the program's folder
    std::int32_t saverMode;
    DWORD windowArg;
    std::int32_t configureMode;
    std::int32_t passwordMode;
};

// The screen-saver mutex lives in this test process's own folder of named
// objects, so no other process on the machine holding the name disturbs it.
TEST(LaunchCommandLine, ReadsThePathAndTheScreenSaverArgumentAndASecondSaverEnds) {
    host::SetModuleFileName("C:\\prog\\kalidor.exe");
    const CommandCase cases[] = {
        {"-stub C:\\shows\\data.bin,\"/s\"", "C:\\shows\\data.bin", "C:\\shows\\", 1, 0, 0, 0},
        {"-stub C:\\shows\\data.bin,\"/S\"", "C:\\shows\\data.bin", "C:\\shows\\", 0, 0, 0, 0},  // exact "/s"
        {"-STUB C:\\x\\d.bin,\"/P 1234\"", "C:\\x\\d.bin", "C:\\x\\", 1, 1234, 0, 0},
        {"-stub C:/fwd/slashes/d.bin,\"-p  77\"", "C:/fwd/slashes/d.bin", "C:/fwd/slashes/", 1, 77, 0, 0},
        {"-stub d.bin,\"/c 5\"", "d.bin", nullptr, 1, 5, 1, 0},
        {"-stub d.bin,\"-a\"", "d.bin", nullptr, 0, 0, 0, 1},  // no number: an ordinary start
        {"-stub d.bin,\"/c\"", "d.bin", nullptr, 0, 0, 1, 0},
        {"", "", nullptr, 0, 0, 0, 0},
        {"C:\\plain\\start,\"/s\"", "C:\\plain\\start,\"/s\"", "C:\\plain\\start,\"/", 0, 0, 0, 0},  // all path
    };
    for (const CommandCase& c : cases) {
        ASSERT_TRUE(LaunchReadCommandLine(c.line)) << c.line;
        EXPECT_EQ(Launch.dataFilePath, c.dataFilePath) << c.line;
        EXPECT_EQ(Launch.dataDir, c.dataDir ? c.dataDir : "C:\\prog\\") << c.line;
        EXPECT_EQ(Launch.programDir, "C:\\prog\\");
        EXPECT_EQ(Launch.saverMode, c.saverMode) << c.line;
        EXPECT_EQ(Launch.windowArg, HWND(c.windowArg)) << c.line;
        EXPECT_EQ(Launch.configureMode, c.configureMode) << c.line;
        EXPECT_EQ(Launch.passwordMode, c.passwordMode) << c.line;
        EXPECT_STREQ(ProgramFolder(), "C:\\prog\\");
        if (Launch.saverMutex) CloseHandle(Launch.saverMutex);
        Launch.saverMutex = 0;
    }

    ASSERT_TRUE(LaunchReadCommandLine("-stub d.bin,\"/s\""));
    const HANDLE first = Launch.saverMutex;
    ASSERT_NE(first, HANDLE(0));
    EXPECT_FALSE(LaunchReadCommandLine("-stub d.bin,\"/p 12\""));
    if (Launch.saverMutex) CloseHandle(Launch.saverMutex);
    CloseHandle(first);
    Launch = LaunchState{};
}

class ProgramRun : public PlayerTest {};

TEST_F(ProgramRun, RunsInitThenPostInitOnceAndEndsOnExit) {
    showbuilder::Show show = PlainShow(1);
    show.windowWidth = 640;
    show.windowHeight = 400;
    Save(0, show);
    support::WriteFileText(dir / "main.scr",
                           "begin init\n"
                           "window name=mainWindow text=Demo\n"
                           "messagebox name=start text=init\n"
                           "end\n"
                           "begin postInit\n"
                           "messagebox name=idle text=$screen_width\n"
                           "if name=1 call=exit\n"
                           "end\n");
    host::SetModuleFileName((dir.prefix() + "kalidor.exe"));
    char commandLine[] = "";
    EXPECT_EQ(WinMain(host::kProgramInstance, 0, commandLine, 1), 0);
    const auto boxes = host::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "init");
    EXPECT_EQ(boxes[1].text, std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(Launch.splashWindow, HWND(0));
}

}  // namespace
