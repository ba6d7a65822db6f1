// The demo package's shows, as make_demo writes them, read back through the
// player's reader and decoded on their own by a script, field by field; and
// its manifest of due times against the read shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "player_fixture.h"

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

class DemoPackageTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        const support::ToolRun made = support::RunTool({KALIDOR_MAKE_DEMO, dir.path().string()});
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
        EXPECT_EQ(show->noMenu, 1);
        EXPECT_EQ(show->loopSet, 0);
        for (std::int32_t k = 0; k < show->slideCount; ++k) transitions.insert(show->slides[k].transitionId);
        ShowFree(show);
    }
    for (std::int32_t id : {171, 172, 173, 10, 224, 177}) EXPECT_TRUE(transitions.count(id)) << id;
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
