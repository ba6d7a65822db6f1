// Reading show files: every field at its offset, the areas the reader
// ignores or replaces, refusals of damaged files, and counts beyond the room
// of the records.
#include <climits>
#include <cstring>

#include "player_fixture.h"

namespace {

using showbuilder::Layout;
using showbuilder::Put32;
using showbuilder::WriteShow;

// Every field a distinct value, so that a field read from the wrong offset
// or into the wrong member shows.
showbuilder::Show DistinctShow() {
    std::int32_t next = 1000;
    auto v = [&next] { return next += 7; };
    auto cue = [&](const std::string& name) {
        showbuilder::Cue c;
        c.fileName = name;
        c.useShowDefaults = v(), c.volume = v(), c.startOffset = -v(), c.cropStart = v(), c.length = -v();
        c.fadeIn = v(), c.fadeOut = v(), c.keepPlaying = v(), c.useShowDuck = v(), c.duckPercent = v();
        c.duckFadeDown = v(), c.duckFadeUp = v();
        c.fileSeconds = v() + 0.125;
        return c;
    };
    auto background = [&](const std::string& name) {
        return showbuilder::Background{v(), v(), v(), name, v(), -v(), v()};
    };
    showbuilder::Show s;
    s.title = std::string(520, 'T');  // fills its field: no NUL in the file
    s.soundOn = v(), s.aspectMode = v(), s.aspectWidth = v(), s.aspectHeight = v();
    s.fitSoundtrack = v(), s.loopSoundtrack = v(), s.windowWidth = v(), s.windowHeight = v();
    s.defaultBackground = background("show background.jpg");
    s.trackVolume = v(), s.duckPercent = v(), s.duckFadeDown = v(), s.duckFadeUp = v();
    s.slideVolume = v(), s.slideFadeIn = v(), s.slideFadeOut = v();
    s.cues = {cue("one.mp3"), cue(std::string(264, 'c'))};
    s.skipBeforeMs = v(), s.skipEndedCues = v(), s.lastShowNumber = v(), s.bannerOn = v(), s.bannerMiddle = v();
    s.bannerText = "banner";
    s.noMenu = v(), s.menuBrightness = -v();
    s.maskFolder = "masks\\";
    s.singlePass = v();
    s.menuMusic = "menu.mp3";
    s.leadBand = 0xB1, s.maximize = 0xC2;
    s.marginX = v(), s.marginY = v(), s.limitSize = v(), s.limitWidth = v(), s.limitHeight = v();
    s.loopSet = v(), s.soundInSaver = v();
    for (int i = 0; i < 2; ++i) {
        showbuilder::Slide& d = s.slides.emplace_back();
        d.pictureOn = v(), d.pictureName = "picture" + std::to_string(i) + ".jpg";
        d.fit = v(), d.zoom = v(), d.offsetX = -v(), d.offsetY = v(), d.brightness = v(), d.blackLevel = v();
        d.whiteLevel = v(), d.levelsOn = v(), d.opacity = v(), d.tintOn = v(), d.tintColour = v();
        d.rotation = v(), d.flipX = v(), d.flipY = v(), d.useShowBackground = v();
        d.background = background(std::string(260, 'b'));
        d.sound = cue("slide" + std::to_string(i) + ".wav");
        d.duration = v(), d.transitionId = v(), d.transitionMs = v();
        for (int k = 0; k < 2 + i; ++k) {
            showbuilder::Caption& c = d.captions.emplace_back();
            c.x = v(), c.y = -v();
            c.font = {v(), v(), v(), v(), v(), 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, "Face" + std::to_string(k)};
            c.colour = v(), c.opacity = v(), c.shadowOn = v(), c.shadowOpacity = v(), c.align = v();
            c.outlineOn = v(), c.outlineColour = v();
            c.text = "caption " + std::to_string(i) + "." + std::to_string(k);
        }
    }
    return s;
}

// Holds a read show and frees it.
struct Read {
    explicit Read(ShowHeader* s) : show(s) {}
    ~Read() { ShowFree(show); }
    ShowHeader* show;
};

// The bytes of the file holding exactly what the show holds, for comparing
// shows.
std::vector<std::uint8_t> Rewritten(const ShowHeader* show) { return WriteShow(Describe(*show)); }

using ShowRead = PlayerTest;

TEST_F(ShowRead, EveryFieldReadsBackAndTextsEndAtTheirField) {
    showbuilder::Show written = DistinctShow();
    Save(3, written);
    Read r(ShowReadFile(3));
    ASSERT_NE(r.show, nullptr);
    EXPECT_EQ(Rewritten(r.show), WriteShow(written));
    EXPECT_EQ(std::strlen(r.show->title), 520u);
    EXPECT_EQ(std::strlen(r.show->cues[1].fileName), 264u);
    EXPECT_EQ(std::strlen(r.show->slides[0].background.pictureName), 260u);
    EXPECT_STREQ(r.show->slides[1].captions[2].captionText, "caption 1.2");
    EXPECT_EQ(r.show->slides[0].sound.fileSeconds, written.slides[0].sound.fileSeconds);
}

TEST_F(ShowRead, JunkInIgnoredReplacedAndRunTimeAreasIsNotTaken) {
    showbuilder::Show written = DistinctShow();
    Layout at;
    std::vector<std::uint8_t> bytes = WriteShow(written, &at);
    JunkUnreadAreas(bytes, at);
    SaveBytes(0, bytes);
    Read r(ShowReadFile(0));
    ASSERT_NE(r.show, nullptr);
    EXPECT_EQ(Rewritten(r.show), WriteShow(written));
}

TEST_F(ShowRead, EmptyShowIntroAndNumberedShows) {
    Save(-1, PlainShow(0));
    showbuilder::Show first = PlainShow(1);
    first.title = "first";
    Save(0, first);
    Read intro(ShowReadFile(-1));
    ASSERT_NE(intro.show, nullptr);
    EXPECT_EQ(intro.show->slideCount, 0);
    EXPECT_EQ(intro.show->cueCount, 0);
    EXPECT_NE(intro.show->slides, nullptr);
    Read zero(ShowReadFile(0));
    ASSERT_NE(zero.show, nullptr);
    EXPECT_STREQ(zero.show->title, "first");
    EXPECT_EQ(ShowReadFile(1), nullptr);
}

TEST_F(ShowRead, RefusesWrongVersionAndEveryTruncation) {
    showbuilder::Show show = DistinctShow();
    show.version = 1;
    Save(0, show);
    EXPECT_EQ(ShowReadFile(0), nullptr);

    show.version = 0;
    Layout at;
    const std::vector<std::uint8_t> bytes = WriteShow(show, &at);
    std::vector<std::size_t> cuts = {0, 1, 2, at.header + 5088, at.end - 1};
    for (std::size_t c : at.cues) cuts.insert(cuts.end(), {c, c + 100});
    for (const showbuilder::SlideLayout& s : at.slides) {
        cuts.insert(cuts.end(), {s.record, s.record + 964, s.sound, s.sound + 327});
        for (std::size_t i = 0; i < s.captions.size(); ++i) {
            cuts.insert(cuts.end(), {s.captions[i], s.lengths[i], s.lengths[i] + 2, s.texts[i], s.texts[i] + 3});
        }
    }
    for (std::size_t cut : cuts) {
        SaveBytes(0, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        EXPECT_EQ(ShowReadFile(0), nullptr) << "cut at " << cut;
    }
}

TEST_F(ShowRead, CountsBeyondTheRoomKeepTheFirstRecordsAndStayInStep) {
    showbuilder::Show show = PlainShow(2);
    for (int i = 0; i < ShowMaxCues + 3; ++i) show.cues.emplace_back().fileName = "cue" + std::to_string(i);
    for (int i = 0; i < SlideMaxCaptions + 2; ++i) show.slides[0].captions.emplace_back().text = "t" + std::to_string(i);
    show.slides[1].duration = 4321;
    Save(0, show);
    Read r(ShowReadFile(0));
    ASSERT_NE(r.show, nullptr);
    EXPECT_EQ(r.show->cueCount, ShowMaxCues);
    EXPECT_STREQ(r.show->cues[ShowMaxCues - 1].fileName, "cue99");
    EXPECT_EQ(r.show->slides[0].captionCount, SlideMaxCaptions);
    EXPECT_STREQ(r.show->slides[0].captions[SlideMaxCaptions - 1].captionText, "t39");
    EXPECT_EQ(r.show->slides[1].duration, 4321);
}

TEST_F(ShowRead, NegativeAndOversizedCounts) {
    Layout at;
    showbuilder::Show show = PlainShow(1);
    const std::vector<std::uint8_t> clean = WriteShow(show, &at);
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        bool reads;
    };
    const Case cases[] = {
        {"negative cue count: no cue records", at.header + 5088, -5, true},
        {"cue count beyond the file", at.header + 5088, INT_MAX, false},
        {"negative slide count", at.header + 46936, -1, false},
        {"slide count beyond the room", at.header + 46936, 2, false},
        {"slide count 2^31-1", at.header + 46936, INT_MAX, false},
        {"negative caption count", at.slides[0].record + 964, INT_MIN, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = clean;
        Put32(bytes, c.offset, c.value);
        SaveBytes(0, bytes);
        Read r(ShowReadFile(0));
        EXPECT_EQ(r.show != nullptr, c.reads) << c.what;
        if (r.show) {
            EXPECT_EQ(r.show->cueCount, 0) << c.what;
            EXPECT_EQ(r.show->slides[0].captionCount, 0) << c.what;
        }
    }
}

TEST_F(ShowRead, CaptionLengthsAndTextsWithoutNul) {
    showbuilder::Show show = PlainShow(1);
    show.slides[0].captions.resize(2);
    show.slides[0].captions[0].text = "no nul";
    show.slides[0].captions[0].textNul = false;
    show.slides[0].captions[1].text = "after";
    Layout at;
    const std::vector<std::uint8_t> clean = WriteShow(show, &at);
    SaveBytes(0, clean);
    {
        Read r(ShowReadFile(0));
        ASSERT_NE(r.show, nullptr);
        EXPECT_STREQ(r.show->slides[0].captions[0].captionText, "no nul");
        EXPECT_STREQ(r.show->slides[0].captions[1].captionText, "after");
    }
    // Length 0 keeps an empty text and the next record follows at once.
    std::vector<std::uint8_t> bytes(clean.begin(), clean.begin() + std::ptrdiff_t(at.slides[0].lengths[0]));
    bytes.insert(bytes.end(), 4, 0);
    bytes.insert(bytes.end(), clean.begin() + std::ptrdiff_t(at.slides[0].captions[1]), clean.end());
    SaveBytes(0, bytes);
    {
        Read r(ShowReadFile(0));
        ASSERT_NE(r.show, nullptr);
        EXPECT_STREQ(r.show->slides[0].captions[0].captionText, "");
        EXPECT_STREQ(r.show->slides[0].captions[1].captionText, "after");
    }
    for (std::int32_t length : {-1, INT_MAX, std::int32_t(clean.size())}) {
        bytes = clean;
        Put32(bytes, at.slides[0].lengths[1], length);
        SaveBytes(0, bytes);
        EXPECT_EQ(ShowReadFile(0), nullptr) << length;
    }
}

TEST_F(ShowRead, FailedAllocationsLeaveNothingBehind) {
    Save(0, DistinctShow());
    // Fail each allocation in turn until the read needs no more of them.
    for (int skip = 0;; ++skip) {
        host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
        ShowHeader* show = ShowReadFile(0);
        host::KernelClearFaults();
        if (show) {
            EXPECT_EQ(Rewritten(show), WriteShow(DistinctShow()));
            ShowFree(show);
            EXPECT_GT(skip, 5);
            break;
        }
    }
}

}  // namespace
