#include "player_fixture.h"

#include <sstream>

namespace {

showbuilder::Cue DescribeCue(const SoundCue& c) {
    showbuilder::Cue d;
    d.fileName = c.fileName;
    d.useShowDefaults = c.useShowDefaults;
    d.volume = c.volume;
    d.startOffset = c.startOffset;
    d.cropStart = c.cropStart;
    d.length = c.length;
    d.fadeIn = c.fadeIn;
    d.fadeOut = c.fadeOut;
    d.keepPlaying = c.keepPlaying;
    d.useShowDuck = c.useShowDuck;
    d.duckPercent = c.duckPercent;
    d.duckFadeDown = c.duckFadeDown;
    d.duckFadeUp = c.duckFadeUp;
    d.fileSeconds = c.fileSeconds;
    return d;
}

showbuilder::Background DescribeBackground(const BackgroundBlock& b) {
    return {b.pictureOn, b.colour, b.border, b.pictureName, b.fit, b.brightness, b.shadow};
}

showbuilder::Caption DescribeCaption(const Caption& c) {
    showbuilder::Caption d;
    d.x = c.x;
    d.y = c.y;
    const LOGFONTA& f = c.font;
    d.font = {f.lfHeight,     f.lfWidth,          f.lfEscapement,    f.lfOrientation, f.lfWeight,
              f.lfItalic,     f.lfUnderline,      f.lfStrikeOut,     f.lfCharSet,     f.lfOutPrecision,
              f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily, f.lfFaceName};
    d.colour = c.colour;
    d.opacity = c.opacity;
    d.shadowOn = c.shadowOn;
    d.shadowOpacity = c.shadowOpacity;
    d.align = c.align;
    d.outlineOn = c.outlineOn;
    d.outlineColour = c.outlineColour;
    d.text = c.captionText;
    return d;
}

showbuilder::Slide DescribeSlide(const Slide& s) {
    showbuilder::Slide d;
    d.pictureOn = s.pictureOn;
    d.pictureName = s.pictureName;
    d.fit = s.fit;
    d.zoom = s.zoom;
    d.offsetX = s.offsetX;
    d.offsetY = s.offsetY;
    d.brightness = s.brightness;
    d.blackLevel = s.blackLevel;
    d.whiteLevel = s.whiteLevel;
    d.levelsOn = s.levelsOn;
    d.opacity = s.opacity;
    d.tintOn = s.tintOn;
    d.tintColour = s.tintColour;
    d.rotation = s.rotation;
    d.flipX = s.flipX;
    d.flipY = s.flipY;
    d.useShowBackground = s.useShowBackground;
    d.background = DescribeBackground(s.background);
    d.sound = DescribeCue(s.sound);
    d.duration = s.duration;
    d.transitionId = s.transitionId;
    d.transitionMs = s.transitionMs;
    for (std::int32_t i = 0; i < s.captionCount; ++i) d.captions.push_back(DescribeCaption(s.captions[i]));
    return d;
}

void Junk(std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) bytes.at(i) = std::uint8_t(0xA5 ^ (i * 31));
}

}  // namespace

void JunkUnreadAreas(std::vector<std::uint8_t>& bytes, const showbuilder::Layout& at) {
    const std::size_t h = at.header;
    // Header: unread gaps, the cue slots, the scheduler's area and the other
    // run-time fields.
    for (auto [from, to] : {std::pair{524, 528}, {540, 548}, {556, 4196}, {4204, 4776}, {5092, 46936},
                            {46940, 47036}, {47588, 47600}, {47860, 47884}, {47914, 51702}}) {
        Junk(bytes, h + std::size_t(from), h + std::size_t(to));
    }
    for (std::size_t c : at.cues) Junk(bytes, c + 284, c + 288), Junk(bytes, c + 324, c + 328);
    for (const showbuilder::SlideLayout& s : at.slides) {
        // The slide's own sound slot and caption slots, and its unread gaps.
        for (auto [from, to] : {std::pair{320, 324}, {612, 948}, {952, 956}, {968, 16808}}) {
            Junk(bytes, s.record + std::size_t(from), s.record + std::size_t(to));
        }
        Junk(bytes, s.sound + 284, s.sound + 288);
        Junk(bytes, s.sound + 324, s.sound + 328);
        for (std::size_t c : s.captions) Junk(bytes, c + 8, c + 20), Junk(bytes, c + 108, c + 396);
    }
}

void PlayerTest::Reset() {
    host::KernelClearFaults();
    PackClearIndex();
    while (CacheCount() > 0) CacheRemove(0);
    ShowUnloadSet();
}

showbuilder::Show Describe(const ShowHeader& h) {
    showbuilder::Show d;
    d.title = h.title;
    d.soundOn = h.soundOn;
    d.aspectMode = h.aspectMode;
    d.aspectWidth = h.aspectWidth;
    d.aspectHeight = h.aspectHeight;
    d.fitSoundtrack = h.fitSoundtrack;
    d.loopSoundtrack = h.loopSoundtrack;
    d.windowWidth = h.windowWidth;
    d.windowHeight = h.windowHeight;
    d.defaultBackground = DescribeBackground(h.defaultBackground);
    d.trackVolume = h.trackVolume;
    d.duckPercent = h.duckPercent;
    d.duckFadeDown = h.duckFadeDown;
    d.duckFadeUp = h.duckFadeUp;
    d.slideVolume = h.slideVolume;
    d.slideFadeIn = h.slideFadeIn;
    d.slideFadeOut = h.slideFadeOut;
    for (std::int32_t i = 0; i < h.cueCount; ++i) d.cues.push_back(DescribeCue(h.cues[i]));
    for (std::int32_t i = 0; i < h.slideCount; ++i) d.slides.push_back(DescribeSlide(h.slides[i]));
    d.skipBeforeMs = h.skipBeforeMs;
    d.skipEndedCues = h.skipEndedCues;
    d.lastShowNumber = h.lastShowNumber;
    d.bannerOn = h.bannerOn;
    d.bannerMiddle = h.bannerMiddle;
    d.bannerText = h.bannerText;
    d.noMenu = h.noMenu;
    d.menuBrightness = h.menuBrightness;
    d.maskFolder = h.maskFolder;
    d.singlePass = h.singlePass;
    d.menuMusic = h.menuMusic;
    d.leadBand = h.leadBand;
    d.maximize = h.maximize;
    d.marginX = h.marginX;
    d.marginY = h.marginY;
    d.limitSize = h.limitSize;
    d.limitWidth = h.limitWidth;
    d.limitHeight = h.limitHeight;
    d.loopSet = h.loopSet;
    d.soundInSaver = h.soundInSaver;
    return d;
}

std::vector<SlideLogLine> ReadSlideLog(const std::filesystem::path& file) {
    std::istringstream log(support::ReadFileText(file));
    std::vector<SlideLogLine> lines;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        SlideLogLine l;
        words >> l.ms >> l.show >> l.slide >> l.picture >> l.asked >> l.ran >> l.transitionMs;
        lines.push_back(l);
    }
    return lines;
}

showbuilder::Show PlainShow(int slides) {
    showbuilder::Show show;
    show.title = "plain";
    show.slides.resize(std::size_t(slides));
    return show;
}

std::vector<std::uint8_t> Wave(std::int32_t rate, std::int16_t channels, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(t[i]));
    };
    const std::uint32_t data = std::uint32_t(samples.size() * 2);
    tag("RIFF");
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(std::uint32_t(channels), 2);
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate * channels * 2), 4);
    put(std::uint32_t(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (std::int16_t s : samples) put(std::uint16_t(s), 2);
    return out;
}
