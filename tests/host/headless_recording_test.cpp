// Recording a headless run: snapshots, the mixed sound, the slide log, timed
// input events, and a program run on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop_fixture.h"
#include "host/desktop/run_note.h"
#include "host/gdi/gdi.h"
#include "host/headless/recording.h"
#include "host/kernel/code_page.h"
#include "host/fs/files.h"
#include "host/kernel/time.h"
#include "host/start.h"
#include "support/child_entry.h"
#include "support/support.h"

namespace {

using host::headless::InputEvent;

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int16_t Sample(const std::vector<std::uint8_t>& wave, std::size_t frame, int channel) {
    const std::size_t at = 44 + frame * 4 + std::size_t(channel) * 2;
    return std::int16_t(wave.at(at) | (wave.at(at + 1) << 8));
}

TEST(InputEventsTest, ParsesEveryKindAndRefusesBadLines) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(host::headless::ParseInputEvents(
        "# typed digits\n300 key 49 down\n100 move 10 20   # the cursor\n\n"
        "200 button right up\n250 wheel -120\n400 close\n350 click 5 -6\n500 save  my pictures/a b.jpg \n",
        events, error));
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].ms, 100);
    EXPECT_EQ(events[0].kind, "move");
    EXPECT_EQ(events[0].a, 10);
    EXPECT_EQ(events[0].b, 20);
    EXPECT_EQ(events[1].kind, "button");
    EXPECT_EQ(events[1].a, 1);
    EXPECT_EQ(events[1].b, 0);
    EXPECT_EQ(events[2].a, -120);
    EXPECT_EQ(events[3].kind, "key");
    EXPECT_EQ(events[3].a, 49);
    EXPECT_EQ(events[3].b, 1);
    EXPECT_EQ(events[4].kind, "click");
    EXPECT_EQ(events[4].a, 5);
    EXPECT_EQ(events[4].b, -6);
    EXPECT_EQ(events[5].kind, "close");
    EXPECT_EQ(events[6].kind, "save");
    EXPECT_EQ(events[6].text, "my pictures/a b.jpg");
    for (const char* bad : {"x key 1 down", "10 key 1 sideways", "10 jump", "10 move 1", "-5 close",
                            "10 button top down", "10 close now", "10 click 3", "10 click 1 2 left", "10 save",
                            "10 save   "}) {
        events.clear();
        EXPECT_FALSE(host::headless::ParseInputEvents(std::string("1 close\n") + bad, events, error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

class RecordingTest : public desktop_test::DesktopTest {
protected:
    void TearDown() override {
        host::headless::StopRecording();
        DesktopTest::TearDown();
    }
    support::TempDir dir;
};

TEST_F(RecordingTest, SnapshotsTheScreenEveryHundredMillisecondsWhenItChanged) {
    host::VirtualClockScope clock(1000);
    ASSERT_TRUE(host::headless::StartRecording({dir.path(), -1, {}}));
    Sleep(250);  // 100: the first picture; 200: nothing changed
    HWND w = TopLevel(RECT{10, 10, 60, 40});
    HDC dc = GetDC(w);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 50, 30};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    Sleep(100);  // 300: the red window
    host::headless::StopRecording();
    EXPECT_TRUE(std::filesystem::exists(dir / "screen_0000100.ppm"));
    EXPECT_FALSE(std::filesystem::exists(dir / "screen_0000200.ppm"));
    const auto ppm = ReadAll(dir / "screen_0000300.ppm");
    const std::string head = "P6\n1024 768\n255\n";
    ASSERT_GT(ppm.size(), head.size());
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + std::ptrdiff_t(head.size())), head);
    EXPECT_EQ(ppm.size(), head.size() + 1024u * 768 * 3);
    const std::size_t inside = head.size() + (20u * 1024 + 20) * 3;
    EXPECT_EQ(ppm[inside], 255);
    EXPECT_EQ(ppm[inside + 1], 0);
    EXPECT_EQ(ppm[inside + 2], 0);
    EXPECT_EQ(ppm[head.size()], 0);  // the desktop around it stays black
}

TEST_F(RecordingTest, MixesEverySoundOnTheTimeLine) {
    host::VirtualClockScope clock(1000);
    ASSERT_TRUE(host::headless::StartRecording({dir.path(), -1, {}}));
    const host::ClockNs start = host::ClockNowNs();
    // 100 ms of 22,050 Hz mono at 100 ms, the right side at half gain.
    std::vector<BYTE> mono(2205 * 2);
    for (std::size_t i = 0; i < 2205; ++i) {
        mono[i * 2] = BYTE(1000 & 0xFF);
        mono[i * 2 + 1] = BYTE(1000 >> 8);
    }
    host::headless::RecordSound(start + 100 * host::kNsPerMs, {1, 22050, 16}, 1.0, 0.5, mono.data(), mono.size());
    // 8-bit 44,100 Hz stereo over its second half, from 150 ms.
    std::vector<BYTE> eight(2205 * 2);
    for (std::size_t i = 0; i < 2205; ++i) {
        eight[i * 2] = 128 + 10;  // +2560
        eight[i * 2 + 1] = 128 - 10;
    }
    host::headless::RecordSound(start + 150 * host::kNsPerMs, {2, 44100, 8}, 1.0, 1.0, eight.data(), eight.size());
    host::headless::RecordSound(start - 1, {2, 44100, 16}, 1.0, 1.0, mono.data(), mono.size());  // before: dropped
    host::headless::StopRecording();
    const auto wave = ReadAll(dir / "audio.wav");
    ASSERT_EQ(wave.size(), 44u + 8820u * 4);  // to 200 ms
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wave[22], 2);                 // stereo
    EXPECT_EQ(wave[24] | wave[25] << 8, 44100 & 0xFFFF);
    EXPECT_EQ(Sample(wave, 4409, 0), 0);     // silence before 100 ms
    EXPECT_EQ(Sample(wave, 4410, 0), 1000);  // each mono frame held for two
    EXPECT_EQ(Sample(wave, 4410, 1), 500);
    EXPECT_EQ(Sample(wave, 6614, 0), 1000);
    EXPECT_EQ(Sample(wave, 6615, 0), 1000 + 2560);
    EXPECT_EQ(Sample(wave, 6615, 1), 500 - 2560);
    EXPECT_EQ(Sample(wave, 8819, 0), 1000 + 2560);  // both end at 200 ms
}

TEST_F(RecordingTest, LogsNotesWithTheirTime) {
    host::VirtualClockScope clock(1000);
    host::NoteRun("0 0 before.jpg 1 1 0");  // nobody listens yet
    ASSERT_TRUE(host::headless::StartRecording({dir.path(), -1, {}}));
    Sleep(500);
    host::NoteRun("0 1 a.jpg 172 172 700");
    Sleep(40);
    host::NoteRun("2 3 - 177 0 0");
    host::headless::StopRecording();
    host::NoteRun("0 2 after.jpg 1 1 0");  // nor after
    const auto log = ReadAll(dir / "slides.log");
    EXPECT_EQ(std::string(log.begin(), log.end()), "500 0 1 a.jpg 172 172 700\n540 2 3 - 177 0 0\n");
}

TEST_F(RecordingTest, FeedsTimedInputEvents) {
    host::VirtualClockScope clock(1000);
    const auto events = dir / "input.txt";
    std::ofstream(events) << "50 move 30 40\n120 move 7 8\n";
    ASSERT_TRUE(host::headless::StartRecording({{}, -1, events}));
    Sleep(100);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    Sleep(100);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    std::ofstream(events) << "50 fly\n";
    EXPECT_FALSE(host::headless::StartRecording({{}, -1, events}));
    EXPECT_FALSE(host::headless::StartRecording({{}, -1, dir / "missing.txt"}));
}

// A click lands at its point of the top window's client area: the frame
// and caption of a captioned window are counted in, hidden windows skipped.
TEST_F(RecordingTest, ClicksIntoTheTopWindowsClientArea) {
    host::VirtualClockScope clock(1000);
    const HWND below = TopLevel(RECT{0, 0, 400, 300});
    const HWND framed = TopLevel(RECT{100, 50, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HWND hidden = TopLevel(RECT{0, 0, 400, 300}, WS_POPUP);
    const auto events = dir / "input.txt";
    std::ofstream(events) << "50 click 20 30\n";
    ASSERT_TRUE(host::headless::StartRecording({{}, -1, events}));
    Sleep(100);
    Pump();
    POINT p{20, 30};
    ClientToScreen(framed, &p);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, p.x);
    EXPECT_EQ(cursor.y, p.y);
    EXPECT_EQ(desktop_test::MessagesFor(framed, {WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    for (const desktop_test::Received& r : desktop_test::Log()) {
        if (r.hwnd == framed && r.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(r.lParam), 20);
            EXPECT_EQ(GET_Y_LPARAM(r.lParam), 30);
        }
    }
    EXPECT_TRUE(desktop_test::MessagesFor(below, {WM_LBUTTONDOWN}).empty());
    EXPECT_TRUE(desktop_test::MessagesFor(hidden, {WM_LBUTTONDOWN}).empty());
}

// A save event answers the next save dialog with its path, which the input
// file names as the machine does: a name outside the code page reaches the
// program in the reversible form, so the file is made under that name.
TEST_F(RecordingTest, ASaveEventAnswersTheNextSaveDialogWithTheMachinesPath) {
    host::VirtualClockScope clock(1000);
    const std::string path = dir.prefix() + "\u5199\u771F b.jpg";
    const auto events = dir / "input.txt";
    std::ofstream(events) << "50 save " << path << "\n";
    ASSERT_TRUE(host::headless::StartRecording({{}, -1, events}));
    Sleep(100);
    char file[260] = "";
    OPENFILENAMEA ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), host::AnsiFromMachine(path));
    const HANDLE made = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str()))));
}

int SleepsAMinute(HINSTANCE, HINSTANCE, char*, int) {
    Sleep(60000);
    return int(GetTickCount() / 1000);
}

TEST(HeadlessRunTest, RunsTheProgramOnTheVirtualClockWhenAsked) {
    setenv("KALIDOR_BACKEND", "headless", 1);
    setenv("KALIDOR_CLOCK", "virtual", 1);
    char name[] = "kalidor";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, &SleepsAMinute), 60);
    EXPECT_EQ(host::GetClockMode(), host::ClockMode::Real);
    unsetenv("KALIDOR_CLOCK");
    unsetenv("KALIDOR_BACKEND");
}

// A program whose message loop runs until its quit message, then says so
// and ends with the quit's code plus 7.
int LoopsUntilQuit(HINSTANCE, HINSTANCE, char*, int) {
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    std::printf("shut down at %lu\n", static_cast<unsigned long>(GetTickCount()));
    std::fflush(stdout);
    return int(msg.wParam) + 7;
}

int RecordedRunMain() {
    setenv("KALIDOR_BACKEND", "headless", 1);
    setenv("KALIDOR_CLOCK", "virtual", 1);
    setenv("KALIDOR_STOP_MS", "500", 1);
    char name[] = "kalidor";
    char* argv[] = {name, nullptr};
    return host::RunProgram(1, argv, &LoopsUntilQuit);
}
const support::ChildEntry kRecordedRun("recorded-run", &RecordedRunMain);

TEST(HeadlessRunTest, AStopTimeEndsTheProgramThroughItsOwnShutDown) {
    const support::ToolRun run = support::RunTool(support::ChildCommand("recorded-run"));
    // The program's loop saw the quit at the stop time and returned, so
    // whatever the program does at its end (and the leak checks after) runs.
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.out.find("shut down at 500"), std::string::npos) << run.out;
}

}  // namespace
