// The demo package's shows, as make_demo writes them, read back through the
// player's reader and decoded on their own by a script, field by field; and
// its manifest of due times against the read shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "player/compose.h"
#include "player/menu_def.h"
#include "player_fixture.h"
#include "support/pnm.h"

namespace {

std::string Text(const char* s) { return std::string(s); }

std::string CueLine(const char* name, const SoundCue& c) {
    char line[600];
    std::snprintf(line, sizeof line,
                  "%s file=%s volume=%d start=%d crop=%d length=%d fadeIn=%d fadeOut=%d keep=%d useDuck=%d duck=%d "
                  "down=%d up=%d seconds=%.3f",
                  name, c.fileName, c.volume, c.startOffset, c.cropStart, c.length, c.fadeIn, c.fadeOut, c.keepPlaying,
                  c.useShowDuck, c.duckPercent, c.duckFadeDown, c.duckFadeUp, c.fileSeconds);
    return line;
}

std::string BackgroundLine(const char* name, const BackgroundBlock& b) {
    char line[400];
    std::snprintf(line, sizeof line, "%s on=%d colour=%d border=%d picture=%s fit=%d brightness=%d shadow=%d", name,
                  b.pictureOn, b.colour, b.border, b.pictureName, b.fit, b.brightness, b.shadow);
    return line;
}

// The fields the decoding script prints, in its format, from the read show.
std::string Fields(const ShowHeader& h) {
    std::ostringstream out;
    out << "title=" << Text(h.title) << " soundOn=" << h.soundOn << " window=" << h.windowWidth << 'x'
        << h.windowHeight << " last=" << h.lastShowNumber << " noMenu=" << h.noMenu << " loopSet=" << h.loopSet
        << " margins=" << h.marginX << ',' << h.marginY << '\n';
    out << "duck=" << h.duckPercent << " down=" << h.duckFadeDown << " up=" << h.duckFadeUp
        << " track=" << h.trackVolume << " slideVolume=" << h.slideVolume << '\n';
    out << BackgroundLine("default", h.defaultBackground) << '\n';
    for (std::int32_t n = 0; n < h.cueCount; ++n) out << CueLine("cue", h.cues[n]) << '\n';
    for (std::int32_t k = 0; k < h.slideCount; ++k) {
        const Slide& s = h.slides[k];
        out << "slide " << k << " on=" << s.pictureOn << " picture=" << Text(s.pictureName) << " fit=" << s.fit
            << " zoom=" << s.zoom << " offset=" << s.offsetX << ',' << s.offsetY
            << " useShowBackground=" << s.useShowBackground << " duration=" << s.duration
            << " transition=" << s.transitionId << " ms=" << s.transitionMs << " captions=" << s.captionCount << '\n';
        out << BackgroundLine("background", s.background) << '\n' << CueLine("sound", s.sound) << '\n';
        for (std::int32_t c = 0; c < s.captionCount; ++c) {
            const Caption& t = s.captions[c];
            out << "caption x=" << t.x << " y=" << t.y << " height=" << t.font.lfHeight << " weight=" << t.font.lfWeight
                << " face=" << Text(t.font.lfFaceName) << " colour=" << t.colour << " opacity=" << t.opacity
                << " shadow=" << t.shadowOn << ',' << t.shadowOpacity << " align=" << t.align
                << " outline=" << t.outlineOn << ',' << t.outlineColour << " text=" << Text(t.captionText) << '\n';
        }
    }
    return out.str();
}

// The package with its menu; a test of the package without it calls Make
// again.
class DemoPackageTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Make({});
    }
    void Make(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {KALIDOR_MAKE_DEMO, dir.path().string()};
        argv.insert(argv.end(), options.begin(), options.end());
        const support::ToolRun made = support::RunTool(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
};

TEST_F(DemoPackageTest, ShowsReadBackFieldByFieldAndDecodeAlike) {
    ASSERT_TRUE(support::RequireTool("python3"));
    std::set<std::int32_t> transitions;
    for (int n = -1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ShowHeader* show = ShowReadFile(n);
        ASSERT_NE(show, nullptr);
        const std::string file = n < 0 ? "intro" : "kalid" + std::to_string(n);
        // What was read, written again, is the file itself.
        EXPECT_EQ(showbuilder::WriteShow(Describe(*show)), support::ReadFileBytes(dir / file));
        const support::ToolRun decoded = support::RunTool({"python3", KALIDOR_SHOW_FIELDS, (dir / file).string()});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_EQ(decoded.out, Fields(*show));
        EXPECT_EQ(show->lastShowNumber, 2);
        EXPECT_EQ(show->noMenu, 0);
        EXPECT_STREQ(show->menuMusic, n == 0 ? "menu.wav" : "");
        EXPECT_EQ(show->loopSet, 0);
        for (std::int32_t k = 0; k < show->slideCount; ++k) transitions.insert(show->slides[k].transitionId);
        ShowFree(show);
    }
    for (std::int32_t id : {171, 172, 173, 10, 224, 177, 155, 160, 174}) EXPECT_TRUE(transitions.count(id)) << id;
}

// Without the menu no show has one, and there is no menu definition.
TEST_F(DemoPackageTest, WithoutTheMenuNoShowHasOne) {
    Make({"--no-menu"});
    EXPECT_FALSE(std::filesystem::exists(dir / "menudef"));
    for (int n = -1; n <= 2; ++n) {
        ShowHeader* show = ShowReadFile(n);
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->noMenu, 1) << n;
        EXPECT_STREQ(show->menuMusic, "") << n;
        ShowFree(show);
    }
    EXPECT_NE(support::ReadFileText(dir / "manifest.txt").find("\nmenu 0\n"), std::string::npos);
}

// The set opens on one menu page of its three shows; the page's labels use
// the four label formats and between them the box, shadow and outline
// flags; the menu's background and music are in the package.
TEST_F(DemoPackageTest, MenuListsTheThreeShowsOnOnePage) {
    SetDataFilePath((dir.prefix() + "media.dat").c_str());
    PackLoadIndex();
    ASSERT_EQ(ShowLoadSet(), 0);
    EXPECT_EQ(ShowCount, 3);
    EXPECT_EQ(MenuPages, 1);
    MenuDefinition* menu = MenuRead(800, 600);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemsPerPage, 3);
    std::set<std::string> formats;
    std::uint16_t flags = 0;
    for (const MenuItem* item : {&menu->items[0], &menu->items[1], &menu->items[2], &menu->fixedItems[1][0],
                                 &menu->fixedItems[1][1]}) {
        formats.insert(item->labelFormat);
        flags |= item->flags;
    }
    EXPECT_EQ(formats, (std::set<std::string>{"%n. %t", "%n) %t", "%n: %t", "%n %t"}));
    EXPECT_EQ(flags & (MenuBox | MenuShadow | MenuOutline), MenuBox | MenuShadow | MenuOutline);
    for (const char* member : {static_cast<const char*>(menu->backgroundName), "menu.wav"}) {
        FileStream* stream = CacheOpen(member);
        EXPECT_NE(stream, nullptr) << member;
        if (stream) StreamClose(stream);
    }
    MenuFree(menu);
}

// The manifest's times by the schedule of the read shows: slide k at 100 ms
// plus the durations before it and the transitions before the one into it.
TEST_F(DemoPackageTest, ManifestHoldsTheDueTimesOfTheReadShows) {
    std::map<std::pair<int, int>, std::int64_t> due;
    std::map<int, std::int64_t> ends;
    std::istringstream manifest(support::ReadFileText(dir / "manifest.txt"));
    std::string word;
    while (manifest >> word) {
        if (word == "slide") {
            int show = 0, slide = 0;
            std::int64_t ms = 0;
            std::string picture, id, tms;
            manifest >> show >> slide >> ms >> picture >> id >> tms;
            due[{show, slide}] = ms;
        } else if (word == "end") {
            int show = 0;
            manifest >> show >> ends[show];
        } else {
            std::getline(manifest, word);  // a comment
        }
    }
    for (int n = -1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ShowHeader* show = ShowReadFile(n);
        ASSERT_NE(show, nullptr);
        std::int64_t at = 100;
        for (std::int32_t k = 0; k <= show->slideCount; ++k) {
            EXPECT_EQ(due[std::make_pair(n, int(k))], at) << k;
            if (k == show->slideCount) break;
            at += show->slides[k].duration + (k > 0 ? show->slides[k - 1].transitionMs : 0);
        }
        EXPECT_EQ(ends[n], at + show->slides[show->slideCount - 1].transitionMs);
        ShowFree(show);
    }
}

}  // namespace

#ifdef KALIDOR_PROGRAM
namespace {

struct Install {
    std::int64_t ms;
    int show, slide;
    std::string picture;
};

// The newest snapshot of the recording taken before `ms`.
std::filesystem::path SnapshotBefore(const std::filesystem::path& folder, std::int64_t ms) {
    std::filesystem::path best;
    std::int64_t bestMs = -1;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("screen_", 0) != 0) continue;
        const std::int64_t at = std::stoll(name.substr(7, 7));
        if (at < ms && at > bestMs) {
            bestMs = at;
            best = entry.path();
        }
    }
    return best;
}

// The demo without its menu played by the program, headless on the virtual
// clock, through every show once: the screen each slide settles on, once its transition is over, is the slide
// as the composer makes it for the viewer's size, caption and all.
TEST_F(DemoPackageTest, SettledScreensAreTheComposedSlides) {
    Make({"--no-menu"});
    const std::filesystem::path record = dir / "recording";
    const std::string package = dir.path().string();
    const support::ToolRun run = support::RunTool(
        {"env", "-C", package, "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "KALIDOR_BACKEND=headless",
         "KALIDOR_CLOCK=virtual", "KALIDOR_SCREEN=" + std::string(kDemoScreen), "KALIDOR_RECORD=" + record.string(),
         "KALIDOR_STOP_MS=120000", "KALIDOR_PROGRAM_PATH=" + package + "/kalidor", KALIDOR_PROGRAM,
         package + "/media.dat"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Install> installs;
    std::istringstream log(support::ReadFileText(record / "slides.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        Install i;
        words >> i.ms >> i.show >> i.slide >> i.picture;
        installs.push_back(i);
    }
    ASSERT_GE(installs.size(), 14u);
    SetDataFilePath((dir.prefix() + "media.dat").c_str());
    PackLoadIndex();
    int compared = 0;
    int clientLeft = -1, clientTop = -1;
    for (std::size_t n = 0; n + 1 < installs.size(); ++n) {
        const Install& i = installs[n];
        if (i.slide < 0 || i.picture == "-") continue;
        SCOPED_TRACE(testing::Message() << "show " << i.show << " slide " << i.slide);
        const support::Pnm screen = support::ReadPnm(SnapshotBefore(record, installs[n + 1].ms));
        ASSERT_EQ(screen.width, kDemoScreenWidth);
        ShowFree(CurrentShow);
        CurrentShow = ShowReadFile(i.show);
        ASSERT_NE(CurrentShow, nullptr);
        CurrentShowNumber = i.show;
        SlideIndex = i.slide;
        Bitmap* slide = ShowRenderSlide(480, 360);
        ASSERT_NE(slide, nullptr);
        ASSERT_EQ(slide->width, 480);
        ASSERT_EQ(slide->height, 360);
        // The main window's client area lies near the middle of the screen,
        // inside its frame: found once, as the place where the first slide fits best.
        auto differing = [&](int left, int top, int step) {
            int off = 0;
            for (int y = 0; y < 360; y += step)
                for (int x = 0; x < 480; x += step) {
                    const std::uint8_t* want = slide->rows[y] + x * 3;  // blue, green, red
                    const std::uint8_t* got =
                        &screen.pixels[(std::size_t(top + y) * kDemoScreenWidth + std::size_t(left + x)) * 3];
                    if (std::abs(want[2] - got[0]) > 2 || std::abs(want[1] - got[1]) > 2 ||
                        std::abs(want[0] - got[2]) > 2)
                        ++off;
                }
            return off;
        };
        if (clientLeft < 0) {
            int best = INT32_MAX;
            for (int top = 0; top <= kDemoScreenHeight - 360; ++top)
                for (int left = 0; left <= kDemoScreenWidth - 480; ++left)
                    if (const int off = differing(left, top, 8); off < best) {
                        best = off;
                        clientLeft = left;
                        clientTop = top;
                    }
        }
        const int off = differing(clientLeft, clientTop, 1);
        BitDestroy(slide);
        EXPECT_LT(off, 480 * 360 / 200) << off << " pixels differ, the client area at " << clientLeft << ','
                                        << clientTop;
        ++compared;
    }
    EXPECT_EQ(compared, 10);  // every slide of the intro and the three shows
}

}  // namespace
#endif
