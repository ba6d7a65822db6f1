// The menu music through the headless sound output on the virtual clock:
// the loop with its cut, the adaptation of other formats, silence without a
// playable file or in a preview, and stops racing the restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/headless/headless.h"
#include "host/kernel/clock.h"
#include "host/kernel/faults.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/time.h"
#include "player/launch_state.h"
#include "player/menu_music.h"
#include "audio/output/sound_stream.h"
#include "player_fixture.h"

namespace {

// Stereo frames that tell where in the file they lie: frame i holds
// 1 + i mod 30000 on the left and 1 + i / 30000 on the right, never 0.
constexpr std::int32_t kCount = 30000;
std::vector<std::int16_t> Counting(std::int32_t frames) {
    std::vector<std::int16_t> s;
    for (std::int32_t i = 0; i < frames; ++i) {
        s.push_back(std::int16_t(1 + i % kCount));
        s.push_back(std::int16_t(1 + i / kCount));
    }
    return s;
}

std::vector<std::int16_t> Captured16() {
    const std::vector<BYTE> bytes = host::headless::CapturedAudio();
    std::vector<std::int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class MenuMusicTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host::ResetDesktop();
        clock = std::make_unique<host::VirtualClockScope>(100000);
        host::headless::ClearCapturedAudio();
        Launch = LaunchState{};
        WNDCLASSA wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); };
        wc.lpszClassName = "splash";
        RegisterClassA(&wc);
        splash = CreateWindowExA(0, "splash", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        Launch.splashWindow = splash;
    }
    void TearDown() override {
        MenuStopMusic();
        ShowFree(show);
        EXPECT_EQ(host::ActiveTimerCount(), 0);
        Launch = LaunchState{};
        host::KernelClearFaults();
        host::ResetDesktop();
        clock.reset();
        PlayerTest::TearDown();
    }
    // Show 0 with the menu music `name` (a file of the bytes, unless empty).
    void UseMusic(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        if (!name.empty()) support::WriteFileBytes(dir / name, bytes);
        showbuilder::Show s = PlainShow(1);
        s.menuMusic = name.empty() ? "" : dir.prefix() + name;
        Save(0, s);
        show = ShowReadFile(0);
        ASSERT_NE(show, nullptr);
    }
    void Play() {
        MenuStartMusic(show);
        MenuResumeMusic(show);
    }
    static void Run(int ms) {
        for (int t = 0; t < ms; t += 10) Sleep(10);
    }

    std::unique_ptr<host::VirtualClockScope> clock;
    HWND splash = 0;
    ShowHeader* show = nullptr;
};

TEST_F(MenuMusicTest, StereoAt44100LoopsOnAFreshOutputWithTheBufferedEndCut) {
    // Three seconds, and half a second that priming writes whole.
    for (const std::int32_t frames : {3 * 44100, 44100 / 2}) {
        SCOPED_TRACE(frames);
        MenuStopMusic();
        ShowFree(show);
        host::headless::ClearCapturedAudio();
        UseMusic("loop.wav", Wave(44100, 2, Counting(frames)));
        Play();
        ASSERT_TRUE(MenuMusicTimerOn());
        Run(8000);
        MenuStopMusic();
        const std::vector<std::int16_t> s = Captured16();
        // The passes: runs of frames counting up from the file's first,
        // silence between them skipped.
        std::vector<std::int32_t> passes;
        std::int32_t last = -1;
        for (std::size_t f = 0; f + 1 < s.size(); f += 2) {
            if (s[f] == 0 && s[f + 1] == 0) continue;
            const std::int32_t at = (s[f + 1] - 1) * kCount + s[f] - 1;
            if (at == 0) {
                passes.push_back(0);
            } else {
                ASSERT_FALSE(passes.empty());
                ASSERT_EQ(at, last + 1) << "frame " << f / 2;
            }
            ++passes.back();
            last = at;
        }
        ASSERT_GE(passes.size(), 3u);
        for (std::size_t p = 0; p + 1 < passes.size(); ++p) {
            // Each pass is cut: it starts again before the file's end, what
            // the old output still held (up to its second) being dropped.
            EXPECT_LT(passes[p], frames) << p;
            EXPECT_GT(passes[p], frames - 44100 - 2 * SoundBlockFrames) << p;
        }
    }
}

TEST_F(MenuMusicTest, MonoAt22050PlaysAtItsTruePitch) {
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 22050 * 4; ++i) tone.push_back(std::int16_t(12000 * std::sin(2 * M_PI * 441.0 * i / 22050)));
    UseMusic("tone.wav", Wave(22050, 1, tone));
    Play();
    Run(2500);
    MenuStopMusic();
    const std::vector<std::int16_t> s = Captured16();
    // A stretch of one second well inside the first pass, both channels
    // equal; the frequency from its rising zero crossings.
    const std::size_t from = 2 * 22050, frames = 44100;
    ASSERT_GT(s.size(), 2 * (from + frames + 1));
    int crossings = 0;
    for (std::size_t f = from; f < from + frames; ++f) {
        ASSERT_NEAR(s[2 * f], s[2 * f + 1], 1) << f;
        if (s[2 * f] < 0 && s[2 * f + 2] >= 0) ++crossings;
    }
    EXPECT_NEAR(crossings, 441, 2);
}

TEST_F(MenuMusicTest, NoPlayableFileGivesSilenceAndNoTimer) {
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty name", "", {}},
        {"missing file", "missing.wav", {}},
        {"unknown bytes", "noise.bin", std::vector<std::uint8_t>(5000, 0x37)},
        {"more than two channels", "six.wav", Wave(44100, 6, std::vector<std::int16_t>(6 * 4410, 1000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowFree(show);
        show = nullptr;
        UseMusic(c.name, c.bytes);
        if (c.name == "missing.wav") std::filesystem::remove(dir / c.name);
        Play();
        EXPECT_FALSE(MenuMusicTimerOn());
        EXPECT_FALSE(MenuMusicHasOutput());
        EXPECT_EQ(host::ActiveTimerCount(), 0);
        Run(200);
        for (std::int16_t v : Captured16()) ASSERT_EQ(v, 0);
    }
}

TEST_F(MenuMusicTest, APreviewPreparesTheMusicButStaysSilent) {
    UseMusic("loop.wav", Wave(44100, 2, Counting(44100)));
    Launch.saverMode = 1;
    Launch.windowArg = 1234;
    Play();
    EXPECT_TRUE(MenuMusicTimerOn());
    EXPECT_TRUE(MenuMusicHasOutput());
    Run(500);
    for (std::int16_t v : Captured16()) ASSERT_EQ(v, 0);
    // Full screen without sound permission: nothing at all.
    MenuStopMusic();
    Launch.windowArg = 0;
    Play();
    EXPECT_FALSE(MenuMusicTimerOn());
    EXPECT_FALSE(MenuMusicHasOutput());
}

TEST_F(MenuMusicTest, FreeingAnotherShowLeavesTheMusicAlone) {
    UseMusic("loop.wav", Wave(44100, 2, Counting(44100)));
    Play();
    ShowHeader* other = ShowReadFile(0);
    ASSERT_NE(other, nullptr);
    ShowFree(other);
    EXPECT_TRUE(MenuMusicTimerOn());
    ShowFree(show);  // show 0 freed: its music stops
    show = nullptr;
    EXPECT_FALSE(MenuMusicTimerOn());
    EXPECT_FALSE(MenuMusicHasOutput());
}

TEST_F(MenuMusicTest, StopsRacingTheRestartAtTheEndOfTheFile) {
    // A file shorter than a block: every refill restarts it.
    UseMusic("short.wav", Wave(44100, 2, Counting(1500)));
    for (int round = 0; round < 1000; ++round) {
        // Every fourth round the timer falls back to the kill that does not
        // wait for a running refill.
        if (round % 4 == 3) host::KernelAddFault(host::KernelFault::TimerCreation, 0, 1);
        Play();
        ASSERT_TRUE(MenuMusicTimerOn()) << round;
        Sleep(DWORD(15 + round % 4 * 5));
        MenuStopMusic();
        ASSERT_FALSE(MenuMusicHasOutput());
    }
    Sleep(100);  // late ticks of killed timers find nothing
    EXPECT_FALSE(MenuMusicTimerOn());
}

}  // namespace
