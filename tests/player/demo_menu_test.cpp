// The demo package's menu played by the program, headless on the virtual
// clock with timed input: after the intro the menu page is on the screen
// (the page built here, drawn at the window's size) with its 22,050 Hz mono
// music at its true pitch; a click on "Play All" stops the music and plays
// every show, then the page comes back; typing 1 and Enter plays show 0
// alone; a click on a thumbnail plays that show, and Esc during it returns
// to the page; Esc on the page ends the program with 0.
#include <gtest/gtest.h>

#ifdef KALIDOR_PROGRAM

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "menu_builder.h"
#include "picture/bitmap.h"
#include "player/menu_def.h"
#include "player_fixture.h"
#include "support/pnm.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = kDemoScreenWidth, kScreenHeight = kDemoScreenHeight;
constexpr int kClientWidth = 480, kClientHeight = 360;  // the demo's window, fitted to the screen
constexpr int kRate = 44100;                            // of the recording
constexpr double kToneHz = 330;                         // the demo's menu music
constexpr int kVkReturn = 13, kVkEscape = 27;

using Install = SlideLogLine;

struct Recording {
    int exitCode = -1;
    std::string err;
    std::vector<Install> installs;
    std::vector<double> left;  // the left channel of the mixed sound
    std::map<std::int64_t, fs::path> screens;

    // The first slide of `show` that came in at or after `ms`, or null.
    const Install* First(int show, std::int64_t ms) const {
        for (const Install& i : installs)
            if (i.show == show && i.slide >= 0 && i.ms >= ms) return &i;
        return nullptr;
    }
    // The newest snapshot taken before `ms`.
    support::Pnm ScreenBefore(std::int64_t ms) const {
        auto it = screens.lower_bound(ms);
        if (it == screens.begin()) return {};
        return support::ReadPnm(std::prev(it)->second);
    }
    double Rms(std::int64_t fromMs, std::int64_t toMs) const {
        const std::size_t a = std::min(left.size(), std::size_t(fromMs * kRate / 1000));
        const std::size_t b = std::min(left.size(), std::size_t(toMs * kRate / 1000));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) sum += left[i] * left[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
    // The strongest frequency between 100 and 1000 Hz (1 Hz steps, then a
    // tenth of that around the peak) over the time span's first half second.
    double Pitch(std::int64_t fromMs, std::int64_t toMs) const {
        const std::size_t a = std::size_t(fromMs * kRate / 1000);
        const std::size_t b = std::min(left.size(), std::size_t(std::min(toMs, fromMs + 500) * kRate / 1000));
        auto power = [&](double hz) {
            const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
            double s1 = 0, s2 = 0;
            for (std::size_t i = a; i < b; ++i) {
                const double s = left[i] + c * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            return s1 * s1 + s2 * s2 - c * s1 * s2;
        };
        double best = 0, bestPower = -1;
        for (double hz = 100; hz <= 1000; hz += 1)
            if (const double p = power(hz); p > bestPower) bestPower = p, best = hz;
        for (double hz = best - 1; hz <= best + 1; hz += 0.1)
            if (const double p = power(hz); p > bestPower) bestPower = p, best = hz;
        return best;
    }
    // The time the show's last end picture finished its transition (the
    // menu page comes with the next tick of the show timer), or -1.
    std::int64_t ShowEnd(int show) const {
        std::int64_t end = -1;
        for (const Install& i : installs)
            if (i.show == show && i.slide >= 0 && i.picture == "-") end = i.ms + i.transitionMs;
        return end;
    }
    std::int64_t SoundMs() const { return std::int64_t(left.size()) * 1000 / kRate; }
};

class DemoMenuTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(support::RequireTool("/usr/bin/convert"));
        const support::ToolRun made = support::RunTool({KALIDOR_MAKE_DEMO, dir.path().string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        std::istringstream manifest(support::ReadFileText(dir / "manifest.txt"));
        std::string word;
        while (manifest >> word) {
            if (word == "end") {
                int show = 0;
                manifest >> show >> ends[show];
            } else {
                std::getline(manifest, word);
            }
        }
        ASSERT_EQ(ends.size(), 4u);
        // The intro's first slide comes in within half a second of the start.
        menuBy = ends[-1] + 1000;
    }

    // The program run with the timed input events, recorded.
    Recording Play(const std::string& name, const std::string& events, std::int64_t stopMs) {
        const fs::path record = dir / name;
        const fs::path input = dir / (name + ".input");
        support::WriteFileText(input, events);
        const std::string package = dir.path().string();
        const support::ToolRun run = support::RunTool(
            {"env", "-C", package, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "KALIDOR_BACKEND=headless",
             "KALIDOR_CLOCK=virtual", "KALIDOR_SCREEN=" + std::string(kDemoScreen), "KALIDOR_RECORD=" + record.string(),
             "KALIDOR_INPUT=" + input.string(), "KALIDOR_STOP_MS=" + std::to_string(stopMs),
             "KALIDOR_PROGRAM_PATH=" + package + "/kalidor", KALIDOR_PROGRAM, package + "/media.dat"});
        Recording r;
        r.exitCode = run.exitCode;
        r.err = run.err;
        r.installs = ReadSlideLog(record / "slides.log");
        const std::vector<std::uint8_t> wave = support::ReadFileBytes(record / "audio.wav");
        for (std::size_t at = 44; at + 4 <= wave.size(); at += 4)
            r.left.push_back(std::int16_t(wave[at] | (wave[at + 1] << 8)) / 32768.0);
        for (const auto& entry : fs::directory_iterator(record)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("screen_", 0) == 0) r.screens[std::stoll(file.substr(7, 7))] = entry.path();
        }
        return r;
    }


    // Menu page 0 built here at 800 x 600 as the player builds it, drawn at
    // the window's size by ImageMagick's Hermite filter (the viewer shrinks
    // with a Hermite filter too).
    support::Pnm ExpectedPage() {
        SetDataFilePath((dir.prefix() + "media.dat").c_str());
        PackLoadIndex();
        ShowCount = 3;
        MenuPage = 0;
        ShowHeader* show0 = ShowReadFile(0);
        EXPECT_NE(show0, nullptr);
        Bitmap* page = MenuBuildPage(show0, 0, 800, 600);
        ShowFree(show0);
        EXPECT_NE(page, nullptr);
        if (!page) return {};
        support::Pnm pnm{page->width, page->height, 3, {}};
        for (std::int32_t y = 0; y < page->height; ++y)
            for (std::int32_t x = 0; x < page->width; ++x)
                for (int c = 2; c >= 0; --c) pnm.pixels.push_back(page->rows[y][3 * x + c]);
        BitDestroy(page);
        support::WritePnm(dir / "page.ppm", pnm);
        const support::ToolRun shrunk =
            support::RunTool({"/usr/bin/convert", (dir / "page.ppm").string(), "-filter", "Hermite", "-resize",
                              std::to_string(kClientWidth) + "x" + std::to_string(kClientHeight) + "!",
                              (dir / "shrunk.ppm").string()});
        EXPECT_EQ(shrunk.exitCode, 0) << shrunk.err;
        return support::ReadPnm(dir / "shrunk.ppm");
    }

    // The page's rectangles drawn at the window's size, from the file's
    // fields as written: every show's thumbnail and label, "Loop All", "Play
    // All" and the title, each scaled from the design size with +0.5
    // rounding.
    std::vector<RECT> PageRegions() const {
        const std::vector<std::uint8_t> f = support::ReadFileBytes(dir / "menudef");
        auto i32 = [&](std::size_t at) {
            return std::int32_t(f.at(at) | f.at(at + 1) << 8 | f.at(at + 2) << 16 | std::uint32_t(f.at(at + 3)) << 24);
        };
        auto i16 = [&](std::size_t at) { return std::int16_t(f.at(at) | f.at(at + 1) << 8); };
        const double sx = double(kClientWidth) / i32(menubuilder::DesignWidthAt);
        const double sy = double(kClientHeight) / i32(menubuilder::DesignHeightAt);
        auto scaled = [](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, double sx, double sy) {
            auto s = [](std::int32_t v, double k) { return LONG(std::trunc(v * k + 0.5)); };
            return RECT{s(l, sx), s(t, sy), s(r, sx), s(b, sy)};
        };
        auto textBox = [&](std::size_t item) {
            return scaled(i16(item + 163), i16(item + 169), i16(item + 167), i16(item + 173), sx, sy);
        };
        std::vector<RECT> regions = {textBox(menubuilder::TitleItemAt), textBox(menubuilder::FixedItemAt(1, 0)),
                                     textBox(menubuilder::FixedItemAt(1, 1))};
        const std::int32_t count = i32(menubuilder::ItemsPerPageAt);
        for (std::int32_t k = 0; k < count; ++k) {
            const std::size_t item = 1 + menubuilder::HeaderBytes + menubuilder::ItemBytes * std::size_t(k);
            regions.push_back(scaled(i32(item), i32(item + 4), i32(item + 8), i32(item + 12), sx, sy));
            regions.push_back(textBox(item));
        }
        return regions;
    }

    // The client area's top-left corner on the screen: the page fills the
    // client area and nothing else on the headless screen is drawn.
    static POINT ClientOrigin(const support::Pnm& screen) {
        for (std::int32_t y = 0; y < screen.height; ++y)
            for (std::int32_t x = 0; x < screen.width; ++x) {
                const std::uint8_t* p = &screen.pixels[(std::size_t(y) * std::size_t(screen.width) + std::size_t(x)) * 3];
                if (p[0] || p[1] || p[2]) return POINT{x, y};
            }
        return POINT{-1, -1};
    }

    // The screen shows the expected page in its client area: few pixels
    // apart overall and within each of the page's rectangles.
    void ExpectPageOnScreen(const support::Pnm& screen, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(screen.width, kScreenWidth);
        ASSERT_EQ(screen.height, kScreenHeight);
        if (expected.width == 0) expected = ExpectedPage();
        ASSERT_EQ(expected.width, kClientWidth);
        const POINT origin = ClientOrigin(screen);
        ASSERT_GE(origin.x, 0);
        // A pixel differs when a channel lies outside the range the expected
        // pixel and its neighbours span, by more than 16: the two filters
        // place edges up to a pixel apart.
        auto differs = [&](LONG x, LONG y) {
            const std::uint8_t* got =
                &screen.pixels[(std::size_t(origin.y + y) * kScreenWidth + std::size_t(origin.x + x)) * 3];
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (LONG v = std::max<LONG>(0, y - 1); v <= std::min<LONG>(kClientHeight - 1, y + 1); ++v)
                    for (LONG u = std::max<LONG>(0, x - 1); u <= std::min<LONG>(kClientWidth - 1, x + 1); ++u) {
                        const int want = expected.pixels[(std::size_t(v) * kClientWidth + std::size_t(u)) * 3 + c];
                        low = std::min(low, want);
                        high = std::max(high, want);
                    }
                if (got[c] < low - 16 || got[c] > high + 16) return true;
            }
            return false;
        };
        auto share = [&](const RECT& r) {
            int n = 0, off = 0;
            for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(kClientHeight, r.bottom); ++y)
                for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(kClientWidth, r.right); ++x, ++n)
                    off += differs(x, y);
            return n ? double(off) / n : 1.0;
        };
        EXPECT_LT(share(RECT{0, 0, kClientWidth, kClientHeight}), 0.002);
        for (const RECT& r : PageRegions())
            EXPECT_LT(share(r), 0.01) << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
    }

    // The menu music plays at its pitch over the span.
    static void ExpectMenuMusic(const Recording& r, std::int64_t fromMs, std::int64_t toMs, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GT(r.Rms(fromMs, toMs), 0.05);
        EXPECT_NEAR(r.Pitch(fromMs, toMs), kToneHz, 1.0);
    }

    // After Esc the program had ended: the digit and Enter that follow would
    // start show 0; nothing came in nor sounded after Esc.
    static std::string EscapeThenTry(std::int64_t ms) {
        std::ostringstream e;
        e << ms << " key " << kVkEscape << " down\n"
          << ms + 20 << " key " << kVkEscape << " up\n"
          << ms + 500 << " key 49 down\n"
          << ms + 520 << " key 49 up\n"
          << ms + 540 << " key " << kVkReturn << " down\n";
        return e.str();
    }
    static void ExpectEndedAt(const Recording& r, std::int64_t escMs) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const Install& i : r.installs) EXPECT_LT(i.ms, escMs) << "show " << i.show << " slide " << i.slide;
        EXPECT_LE(r.SoundMs(), escMs + 20);
    }

    // The page and its music are back after the show ended, until Esc.
    void ExpectBackOnPage(const Recording& r, int show, std::int64_t escMs) {
        const std::int64_t end = r.ShowEnd(show);
        ASSERT_GT(end, 0);
        ASSERT_LT(end + 300, escMs);
        ExpectPageOnScreen(r.ScreenBefore(escMs), "back on the page");
        ExpectMenuMusic(r, end + 300, escMs - 50, "back on the page");
    }

    std::map<int, std::int64_t> ends;  // each show's end after its first slide, by the manifest
    std::int64_t menuBy = 0;          // the menu page is up by then
    support::Pnm expected;
};

TEST_F(DemoMenuTest, PlayAllStopsTheMusicAndPlaysEveryShowThenTheMenuComesBackAndEscEnds) {
    const std::int64_t click = menuBy + 1500;
    // Every show, each started within 300 ms of the previous one's end.
    const std::int64_t back = click + ends[0] + ends[1] + ends[2] + 900;
    const std::int64_t esc = back + 1500;
    // "Play All" by its text box at the drawn page's size; the page fills
    // the window's client area.
    const RECT playAll = PageRegions()[2];
    std::ostringstream events;
    events << click << " click " << (playAll.left + playAll.right) / 2 << ' ' << (playAll.top + playAll.bottom) / 2
           << '\n'
           << EscapeThenTry(esc);
    const Recording r = Play("play_all", events.str(), esc + 3000);
    ExpectEndedAt(r, esc);

    const std::int64_t introEnd = r.ShowEnd(-1);
    ASSERT_GT(introEnd, 0);
    ASSERT_LT(introEnd + 100, menuBy);
    ExpectPageOnScreen(r.ScreenBefore(click), "before the click");
    ExpectMenuMusic(r, introEnd + 300, click - 50, "before the click");

    // The music stops at the click; show 0's sound track starts with its
    // first slide.
    const Install* first = r.First(0, click);
    ASSERT_NE(first, nullptr);
    ASSERT_GE(first->ms, click + 60);
    EXPECT_LT(r.Rms(click + 10, first->ms), 0.001);

    // Every slide of every show, in order, none before the click.
    std::vector<std::pair<int, int>> seen, want;
    for (const Install& i : r.installs)
        if (i.show >= 0) {
            EXPECT_GE(i.ms, click);
            if (i.slide >= 0 && i.picture != "-") seen.emplace_back(i.show, i.slide);
        }
    for (int show = 0; show < 3; ++show) {
        ShowHeader* h = ShowReadFile(show);
        ASSERT_NE(h, nullptr);
        for (int k = 0; k < h->slideCount; ++k) want.emplace_back(show, k);
        ShowFree(h);
    }
    EXPECT_EQ(seen, want);

    ExpectBackOnPage(r, 2, esc);
}

TEST_F(DemoMenuTest, TypingOneAndEnterPlaysShowZeroThenTheMenuAndEscEnds) {
    const std::int64_t typed = menuBy + 1500;
    const std::int64_t enter = typed + 100;
    const std::int64_t esc = enter + ends[0] + 300 + 1500;
    std::ostringstream events;
    events << typed << " key 49 down\n"
           << typed + 20 << " key 49 up\n"
           << enter << " key " << kVkReturn << " down\n"
           << enter + 20 << " key " << kVkReturn << " up\n"
           << EscapeThenTry(esc);
    const Recording r = Play("typed", events.str(), esc + 3000);
    ExpectEndedAt(r, esc);
    ExpectPageOnScreen(r.ScreenBefore(typed), "before typing");

    // Enter selects at the digit timer's next tick, long before the 500 ms
    // a typed number otherwise waits: the show starts then, and its black
    // title picture comes in at the first tick of the show timer 100 ms on.
    const auto title = std::find_if(r.installs.begin(), r.installs.end(),
                                    [](const Install& i) { return i.show == 0 && i.slide == -1; });
    ASSERT_NE(title, r.installs.end());
    EXPECT_GE(title->ms, enter);
    EXPECT_LE(title->ms, enter + 50 + 100 + 50);
    ASSERT_NE(r.First(0, title->ms), nullptr);
    for (const Install& i : r.installs) EXPECT_LT(i.show, 1) << "show " << i.show << " came in";
    ExpectBackOnPage(r, 0, esc);
}

TEST_F(DemoMenuTest, ClickOnAThumbnailPlaysThatShowAndEscReturnsToThePage) {
    const std::int64_t click = menuBy + 1000;
    const std::int64_t back = click + 1200;  // during the show's first slide
    const std::int64_t esc = back + 1500;
    // Show 2's thumbnail (the page's regions: title, "Loop All", "Play All",
    // then each show's thumbnail and label).
    const RECT thumb = PageRegions()[3 + 2 * 2];
    std::ostringstream events;
    events << click << " click " << (thumb.left + thumb.right) / 2 << ' ' << (thumb.top + thumb.bottom) / 2 << '\n'
           << back << " key " << kVkEscape << " down\n"
           << back + 20 << " key " << kVkEscape << " up\n"
           << EscapeThenTry(esc);
    const Recording r = Play("thumbnail", events.str(), esc + 3000);
    ExpectEndedAt(r, esc);
    const Install* first = r.First(2, click);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->slide, 0);
    EXPECT_LT(first->ms, back);
    for (const Install& i : r.installs) {
        EXPECT_TRUE(i.show == -1 || i.show == 2) << "show " << i.show << " came in";
        EXPECT_TRUE(i.show != 2 || i.slide <= 0) << "show 2 went on to slide " << i.slide;
    }
    ExpectPageOnScreen(r.ScreenBefore(esc), "after Esc during the show");
    ExpectMenuMusic(r, back + 300, esc - 50, "after Esc during the show");
}

}  // namespace

#endif
