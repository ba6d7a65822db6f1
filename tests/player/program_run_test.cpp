// Whole runs of the program on small packages made here, headless on the
// virtual clock: the program itself recorded (its log of slide changes, its
// exit code and what it says on the standard error stream), and runs of
// WinMain in a child process of this test program where the test needs to
// look inside (live pictures, a parent window of its own).
#include <gtest/gtest.h>

#ifdef KALIDOR_PROGRAM

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "host/desktop/desktop.h"
#include "host/desktop/input.h"
#include "host/desktop/run_note.h"
#include "host/desktop/user.h"
#include "host/desktop/foreign_window.h"
#include "host/desktop/user_test.h"
#include "host/kernel/clock.h"
#include "host/kernel/process.h"
#include "picture/bitmap.h"
#include "player/launch_state.h"
#include "player/win_main.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "player_fixture.h"
#include "support/child_entry.h"

namespace {

namespace fs = std::filesystem;

// The demo's script: a main window with the viewer filling it; the show
// starts once the program is idle.
constexpr const char* kScript =
    "begin init\n"
    "window name=mainWindow text=Test resize=1 close=exit size=fitViewer visible=0\n"
    "bitmap name=blank width=4 height=3\n"
    "viewer name=viewer parent=mainWindow source=blank\n"
    "fitViewer\n"
    "show name=mainWindow\n"
    "end\n"
    "begin fitViewer\n"
    "size name=viewer left=0 top=0 width=mainWindow.width height=mainWindow.height\n"
    "end\n"
    "begin postInit\n"
    "setViewer ssActive=1\n"
    "end\n";

constexpr const char* kPackageVariable = "KALIDOR_TEST_PACKAGE";

using LogLine = SlideLogLine;

struct ProgramResult {
    int exitCode = -1;
    std::string err;
    std::vector<LogLine> log;
};

// Slides of `ms` ms and 200 ms transitions by `ids` (one slide per id), each
// a plain colour, named by letters from "a.jpg" on (no picture is drawn).
showbuilder::Show ColourShow(const std::vector<std::int32_t>& ids, std::int32_t ms = 300) {
    showbuilder::Show show;
    show.title = "colours";
    show.windowWidth = 160;
    show.windowHeight = 120;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        showbuilder::Slide s;
        s.pictureName = std::string(1, char('a' + k)) + ".jpg";
        s.background.colour = std::int32_t(0x202020 + 0x301010 * (k + 1)) & 0xFFFFFF;
        s.duration = ms;
        s.transitionId = ids[k];
        s.transitionMs = 200;
        show.slides.push_back(s);
    }
    return show;
}

class ProgramRunTest : public PlayerTest {
protected:
    void WriteScript() const { support::WriteFileText(dir / "test.scr", kScript); }

    // The program run in the package folder with the timed input events,
    // recorded, ending at `stopMs` at the latest.
    ProgramResult Play(const std::string& events, std::int64_t stopMs, const std::vector<std::string>& args = {}) {
        const fs::path record = dir / "record";
        const fs::path input = dir / "input.txt";
        support::WriteFileText(input, events);
        const std::string package = dir.path().string();
        std::vector<std::string> argv = {
            "env", "-C", package, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "KALIDOR_BACKEND=headless",
            "KALIDOR_CLOCK=virtual", "KALIDOR_SCREEN=640x480", "KALIDOR_RECORD=" + record.string(),
            "KALIDOR_INPUT=" + input.string(), "KALIDOR_STOP_MS=" + std::to_string(stopMs),
            "KALIDOR_PROGRAM_PATH=" + package + "/kalidor", "XDG_RUNTIME_DIR=" + package, KALIDOR_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const support::ToolRun run = support::RunTool(argv);
        ProgramResult r;
        r.exitCode = run.exitCode;
        r.err = run.err;
        r.log = ReadSlideLog(record / "slides.log");
        return r;
    }

    // The program started headless in the package folder, recording, with
    // its standard error stream read until it says it runs headless (its
    // signal handlers are in place by then); then `signal` is sent and the
    // exit code returned.
    int PlayUntilSignal(int signal, std::string& err) {
        const std::string package = dir.path().string();
        const std::vector<std::string> argv = {
            "env", "-C", package, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "KALIDOR_BACKEND=headless",
            "KALIDOR_RECORD=" + (dir / "record").string(), "KALIDOR_PROGRAM_PATH=" + package + "/kalidor",
            "XDG_RUNTIME_DIR=" + package, KALIDOR_PROGRAM};
        int fds[2];
        if (pipe(fds) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        bool signalled = false;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
            err.append(buffer, std::size_t(n));
            if (!signalled && err.find("running headless\n") != std::string::npos) {
                kill(child, signal);
                signalled = true;
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // WinMain run by a child entry of this program in the package folder.
    support::ToolRun RunChild(const std::string& entry) const {
        std::vector<std::string> argv = support::ChildCommand(entry);
        argv.insert(argv.begin() + 1, std::string(kPackageVariable) + "=" + dir.prefix());
        argv.insert(argv.begin() + 1, "XDG_RUNTIME_DIR=" + dir.path().string());
        return support::RunTool(argv);
    }
};

// The log names the transition that ran: the cross-fade for a mask
// transition without its mask, a registry entry for the random choice of an
// id that names none; and title lines carry no picture of their own, also
// after Esc left a show whose next slide was already composed.
TEST_F(ProgramRunTest, SlideLogTellsTheTransitionThatRanAndTitlesHaveNoPicture) {
    WriteScript();
    // Into slide 1 by ssStarIn, whose mask "star2" is missing; into slide 2
    // and 3 by ids no entry has; into slide 4 by the cut.
    Save(-1, ColourShow({155, 9999, 0, 1, 1}));
    showbuilder::Show show = ColourShow({1});
    show.noMenu = 1;
    Save(0, show);
    // Slides come in at 100, 400, 900, 1400, 1900 ms: Esc while slide 4 is
    // composed ahead loops all shows from show 0, which plays once.
    const ProgramResult r = Play("1650 key 27 down\n1660 key 27 up\n", 20000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::pair<int, int>, LogLine> lines;
    for (const LogLine& l : r.log) {
        lines[std::make_pair(l.show, l.slide)] = l;
        if (l.slide == -1) {
            EXPECT_EQ(l.picture, "-") << "title of show " << l.show;
        }
    }
    ASSERT_TRUE(lines.count(std::make_pair(-1, 3)));
    ASSERT_TRUE(lines.count(std::make_pair(0, -1)));
    ASSERT_TRUE(lines.count(std::make_pair(0, 0)));
    EXPECT_EQ(lines[std::make_pair(-1, 1)].asked, 155);
    EXPECT_EQ(lines[std::make_pair(-1, 1)].ran, 171);
    for (int slide : {2, 3}) {
        const LogLine& l = lines[std::make_pair(-1, slide)];
        EXPECT_TRUE(l.asked == 9999 || l.asked == 0);
        EXPECT_NE(l.ran, l.asked) << slide;
        EXPECT_GT(l.ran, 0) << slide;
    }
    EXPECT_FALSE(lines.count(std::make_pair(-1, 4)));
}

// SIGTERM and SIGINT end a program whose window has no close function as a
// quit message would: shut down in order, with the recording finished.
TEST_F(ProgramRunTest, TermAndIntEndTheProgramInOrder) {
    support::WriteFileText(dir / "test.scr", "begin init\nwindow name=mainWindow text=Stays visible=1\nend\n");
    for (const auto& [signal, code] : {std::pair{SIGTERM, 0}, std::pair{SIGINT, 130}}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove_all(dir / "record");
        std::string err;
        EXPECT_EQ(PlayUntilSignal(signal, err), code) << err;
        // The mixed sound is written when the recording stops: 44 header bytes.
        EXPECT_GE(support::ReadFileBytes(dir / "record" / "audio.wav").size(), 44u);
    }
}

// Counts the live pictures whenever show 0's first slide comes in, and ends
// the third round with Esc.
std::vector<std::size_t> gLiveAtShowZero;

// The show and slide a noted slide change names (the line's first two words).
bool NotesSlide(const std::string& line, int show, int slide) {
    int s = 0, i = 0;
    return std::sscanf(line.c_str(), "%d %d", &s, &i) == 2 && s == show && i == slide;
}

void CountAtShowZero(const std::string& line) {
    if (!NotesSlide(line, 0, 0)) return;
    gLiveAtShowZero.push_back(BitLiveCount());
    if (gLiveAtShowZero.size() == 3) {
        host::InputKey(VK_ESCAPE, true);
        host::InputKey(VK_ESCAPE, false);
    }
}

int LoopAllMain() {
    const std::string package = std::getenv(kPackageVariable);
    host::SetModuleFileName(package + "kalidor.exe");
    host::VirtualClockScope clock;
    host::SetRunNoteListener(&CountAtShowZero);
    char commandLine[] = "";
    const int result = WinMain(host::kProgramInstance, 0, commandLine, 1);
    for (std::size_t count : gLiveAtShowZero) std::printf("%zu\n", count);
    return result;
}

const support::ChildEntry kLoopAll("program-loop-all", &LoopAllMain);

// Every show change of "Loop All" frees the title picture it replaces: three
// rounds of three shows leave as many pictures alive at each round's start.
TEST_F(ProgramRunTest, LoopAllKeepsNoPictureOfAnEarlierRound) {
    WriteScript();
    Save(-1, ColourShow({1}));
    for (int n = 0; n < 3; ++n) {
        showbuilder::Show show = ColourShow({1, 171});
        show.noMenu = 1;
        show.loopSet = 1;
        show.lastShowNumber = 2;
        Save(n, show);
    }
    const support::ToolRun run = RunChild("program-loop-all");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream counts(run.out);
    std::vector<std::size_t> live;
    for (std::size_t n; counts >> n;) live.push_back(n);
    ASSERT_EQ(live.size(), 3u) << run.out;
    EXPECT_EQ(live[1], live[0]);
    EXPECT_EQ(live[2], live[0]);
}

// A preview inside a window of the test's own: what the screen shows in the
// middle of that window while slide 1 is up, and whether the program ended
// when the window went away.
HWND gPreviewParent = 0;
COLORREF gPreviewShows = 0;

void LookAndCloseThePreview(const std::string& line) {
    if (!NotesSlide(line, 0, 2)) return;
    // Slide 2 is only handed over: the screen still shows slide 1.
    RECT r;
    GetWindowRect(gPreviewParent, &r);
    gPreviewShows = host::ReadScreenPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    host::InputUserClose(gPreviewParent);
}

int PreviewMain() {
    const std::string package = std::getenv(kPackageVariable);
    host::SetModuleFileName(package + "kalidor.exe");
    host::VirtualClockScope clock;
    gPreviewParent = host::CreateForeignWindow(RECT{200, 150, 360, 270});
    host::SetRunNoteListener(&LookAndCloseThePreview);
    std::string commandLine = "-stub " + package + "show.dat,\"/p " + std::to_string(gPreviewParent) + "\"";
    const int result = WinMain(host::kProgramInstance, 0, commandLine.data(), 1);
    std::printf("%06X %d\n", unsigned(gPreviewShows), IsWindow(gPreviewParent) ? 1 : 0);
    return result;
}

const support::ChildEntry kPreview("program-preview", &PreviewMain);

// The preview plays show 0 inside the window the number names and ends
// when that window goes away; a number that names no window ends the
// program before anything plays.
TEST_F(ProgramRunTest, PreviewPlaysInsideItsWindowAndEndsWithIt) {
    WriteScript();
    const showbuilder::Show show = ColourShow({1, 1, 1});
    Save(0, show);
    const support::ToolRun run = RunChild("program-preview");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::int32_t colour = show.slides[1].background.colour;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%06X 0\n", unsigned(colour));
    EXPECT_EQ(run.out, expected);

    const ProgramResult none = Play("", 20000, {"-stub", "show.dat,\"/p 12345\""});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_TRUE(none.log.empty());
}

// A start-up in the package folder, looked at a second into the run: the
// result, the main window's outer size then (or "none") and the boxes shown.
std::string gMainWindowSize = "none";

void LookAndQuit(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(0, timer);
    const auto hwnd = HWND(reinterpret_cast<std::uintptr_t>(ObjGet("mainWindow", KwHwnd)));
    RECT r{};
    if (hwnd != 0 && GetWindowRect(hwnd, &r))
        gMainWindowSize = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    PostQuitMessage(0);
}

int StartMain() {
    const std::string package = std::getenv(kPackageVariable);
    host::SetModuleFileName(package + "kalidor.exe");
    host::VirtualClockScope clock;
    SetTimer(0, 0, 1000, &LookAndQuit);
    char commandLine[] = "";
    const int result = WinMain(host::kProgramInstance, 0, commandLine, 1);
    std::printf("%d %s\n", result, gMainWindowSize.c_str());
    for (const host::MessageBoxRecord& box : host::RecordedMessageBoxes()) std::printf("%s\n", box.text.c_str());
    return 0;
}

const support::ChildEntry kStart("program-start", &StartMain);

// A folder with nothing to show says so and ends with 1; scripts without
// shows keep the size they gave the main window (640 x 480 inside a frame
// when they gave none), also beside a damaged show 0, which is named on the
// standard error stream.
TEST_F(ProgramRunTest, StartUpWithoutShowsEndsWhenNothingShowsAndKeepsTheScriptsSize) {
    std::string folder = "C:" + dir.prefix();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    support::ToolRun run = RunChild("program-start");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string nothing = "Nothing to show: no show, intro or script window in " + folder;
    EXPECT_EQ(run.out, "1 none\n" + nothing + "\n");
    EXPECT_NE(run.err.find("kalidor: " + nothing + "\n"), std::string::npos) << run.err;

    // The outer size of a captioned window with that client size.
    auto outer = [](LONG width, LONG height) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
        return std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top);
    };
    support::WriteFileText(dir / "test.scr",
                           "begin init\nwindow name=mainWindow text=Browser visible=1\n"
                           "size name=mainWindow left=10 top=10 width=300 height=200\nend\n");
    run = RunChild("program-start");
    EXPECT_EQ(run.out, "0 " + outer(300, 200) + "\n") << run.err;
    SaveBytes(0, {0, 1, 2, 3});
    run = RunChild("program-start");
    EXPECT_EQ(run.out, "0 " + outer(300, 200) + "\n") << run.err;
    EXPECT_NE(run.err.find("kalidor: cannot read the show " + folder + "kalid0: the show header is cut short\n"),
              std::string::npos)
        << run.err;

    support::WriteFileText(dir / "test.scr", "begin init\nwindow name=mainWindow text=Browser visible=1\nend\n");
    run = RunChild("program-start");
    EXPECT_EQ(run.out, "0 " + outer(640, 480) + "\n") << run.err;
}

// A damaged show among good ones is named with the reason and skipped; the
// others play.
TEST_F(ProgramRunTest, ADamagedShowIsNamedAndTheOthersPlay) {
    WriteScript();
    Save(-1, ColourShow({1}));
    for (int n : {0, 2}) {
        showbuilder::Show show = ColourShow({1});
        show.noMenu = 1;
        show.lastShowNumber = 2;
        Save(n, show);
    }
    std::vector<std::uint8_t> bytes = showbuilder::WriteShow(ColourShow({1, 1}));
    bytes.resize(bytes.size() - 100);
    SaveBytes(1, bytes);
    const ProgramResult r = Play("", 20000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("kalidor: cannot read the show "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kalid1: its 2 slides do not fit in the file\n"), std::string::npos) << r.err;
    std::set<int> played;
    for (const LogLine& l : r.log) played.insert(l.show);
    EXPECT_EQ(played, (std::set<int>{-1, 0, 2}));
}

}  // namespace

#endif  // KALIDOR_PROGRAM
