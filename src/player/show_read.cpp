#include "player/show_read.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "platform/alloc.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "player/record_fields.h"
#include "player/menu_music.h"
#include "player/show_playback.h"

namespace {

// A count from the file: negative counts as 0.
std::int32_t CountOf(std::int32_t stored) { return std::max(stored, 0); }

void DecodeSoundCue(const Fields& f, SoundCue& cue) {
    f.Text(0, 264, cue.fileName);
    cue.useShowDefaults = f.I32(264);
    cue.volume = f.I32(268);
    cue.startOffset = f.I32(272);
    cue.cropStart = f.I32(276);
    cue.length = f.I32(280);
    // 284: the scheduler's cut time, never taken from the file.
    cue.fadeIn = f.I32(288);
    cue.fadeOut = f.I32(292);
    cue.keepPlaying = f.I32(296);
    cue.useShowDuck = f.I32(300);
    cue.duckPercent = f.I32(304);
    cue.duckFadeDown = f.I32(308);
    cue.duckFadeUp = f.I32(312);
    cue.fileSeconds = f.F64(316);
}

void DecodeBackground(const Fields& f, std::size_t at, BackgroundBlock& b) {
    b.pictureOn = f.I32(at);
    b.colour = f.I32(at + 4);
    b.border = f.I32(at + 8);
    f.Text(at + 12, 260, b.pictureName);
    b.fit = f.I32(at + 272);
    b.brightness = f.I32(at + 276);
    b.shadow = f.I32(at + 280);
}

void DecodeCaption(const Fields& f, Caption& c) {
    c.x = f.I32(0);
    c.y = f.I32(4);
    ReadLogFontA(f.At(20), kLogFontABytes, c.font);
    c.colour = f.I32(80);
    c.opacity = f.I32(84);
    c.shadowOn = f.I32(88);
    c.shadowOpacity = f.I32(92);
    c.align = f.I32(96);
    c.outlineOn = f.I32(100);
    c.outlineColour = f.I32(104);
}

// Everything but the sound (replaced by the record after the slide) and the
// captions (read after it).
void DecodeSlide(const Fields& f, Slide& s) {
    s.pictureOn = f.I32(0);
    f.Text(4, 260, s.pictureName);
    s.fit = f.I32(264);
    s.zoom = f.I32(268);
    s.offsetX = f.I32(272);
    s.offsetY = f.I32(276);
    s.brightness = f.I32(280);
    s.blackLevel = f.I32(284);
    s.whiteLevel = f.I32(288);
    s.levelsOn = f.I32(292);
    s.opacity = f.I32(296);
    s.tintOn = f.I32(300);
    s.tintColour = f.I32(304);
    s.rotation = f.I32(308);
    s.flipX = f.I32(312);
    s.flipY = f.I32(316);
    s.useShowBackground = f.I32(324);
    DecodeBackground(f, 328, s.background);
    s.duration = f.I32(948);
    s.transitionId = f.I32(956);
    s.transitionMs = f.I32(960);
    s.captionCount = f.I32(964);
}

// Everything but the cue slots (the cue records after the header replace
// them) and the run-time areas; the two counts stay as stored.
void DecodeHeader(const Fields& f, ShowHeader& h) {
    f.Text(0, 520, h.title);
    h.soundOn = f.I32(520);
    h.aspectMode = f.I32(528);
    h.aspectWidth = f.I32(532);
    h.aspectHeight = f.I32(536);
    h.fitSoundtrack = f.I32(548);
    h.loopSoundtrack = f.I32(552);
    h.windowWidth = f.I32(4196);
    h.windowHeight = f.I32(4200);
    DecodeBackground(f, 4776, h.defaultBackground);
    h.trackVolume = f.I32(5060);
    h.duckPercent = f.I32(5064);
    h.duckFadeDown = f.I32(5068);
    h.duckFadeUp = f.I32(5072);
    h.slideVolume = f.I32(5076);
    h.slideFadeIn = f.I32(5080);
    h.slideFadeOut = f.I32(5084);
    h.cueCount = f.I32(5088);
    h.slideCount = f.I32(46936);
    h.skipBeforeMs = f.I32(47036);
    h.skipEndedCues = f.I32(47040);
    h.lastShowNumber = f.I32(47044);
    h.bannerOn = f.I32(47048);
    h.bannerMiddle = f.I32(47052);
    f.Text(47056, 260, h.bannerText);
    h.noMenu = f.I32(47316);
    h.menuBrightness = f.I32(47320);
    f.Text(47324, 260, h.maskFolder);
    h.singlePass = f.I32(47584);
    f.Text(47600, 260, h.menuMusic);
    h.leadBand = f.U8(47884);
    h.maximize = f.U8(47885);
    h.marginX = f.I32(47886);
    h.marginY = f.I32(47890);
    h.limitSize = f.I32(47894);
    h.limitWidth = f.I32(47898);
    h.limitHeight = f.I32(47902);
    h.loopSet = f.I32(47906);
    h.soundInSaver = f.I32(47910);
}

void FreeCaptionTexts(Slide& slide, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        PlatFree(slide.captions[i].captionText);
        slide.captions[i].captionText = nullptr;
    }
}

void FreeSlides(ShowHeader* show, std::int32_t slidesRead) {
    for (std::int32_t i = 0; i < slidesRead; ++i) FreeCaptionTexts(show->slides[i], show->slides[i].captionCount);
    PlatFree(show->slides);
    show->slides = nullptr;
}

void FreeHeader(ShowHeader* show) {
    show->~ShowHeader();
    PlatFree(show);
}

// A show from an open stream: its version byte, header, sound cues and
// slides; null on any failure, with nothing left allocated and `why` saying
// what was wrong.
ShowHeader* ReadShow(FileStream* stream, std::string& why) {
    std::uint8_t version = 1;
    if (!ReadExactly(stream, &version, 1) || version != 0) {
        why = "not a show file";
        return nullptr;
    }
    why = "out of memory";
    void* block = PlatAlloc(sizeof(ShowHeader));
    if (!block) return nullptr;
    ShowHeader* show = new (block) ShowHeader();
    {
        std::uint8_t bytes[ShowHeaderBytes];
        if (!ReadExactly(stream, bytes, ShowHeaderBytes)) {
            why = "the show header is cut short";
            FreeHeader(show);
            return nullptr;
        }
        DecodeHeader(Fields(bytes), *show);
    }
    // Every cue record is read so that the slides are found where they are;
    // only the room's worth is kept.
    std::int32_t cues = CountOf(show->cueCount);
    show->cueCount = std::min(cues, ShowMaxCues);
    for (std::int32_t i = 0; i < cues; ++i) {
        SoundCue spare;
        if (ShowReadSound(stream, i < ShowMaxCues ? show->cues[i] : spare) != 0) {
            why = "sound record " + std::to_string(i) + " is cut short";
            FreeHeader(show);
            return nullptr;
        }
    }
    // Each slide takes at least its record and its sound: a count the rest
    // of the file cannot hold is refused before anything is allocated.
    std::int64_t slides = show->slideCount;
    if (slides < 0 || slides * (SlideBytes + SoundCueBytes) > BytesLeft(stream)) {
        why = "its " + std::to_string(slides) + " slides do not fit in the file";
        FreeHeader(show);
        return nullptr;
    }
    // An empty show still gets an (empty) slide array.
    show->slides = static_cast<Slide*>(PlatAlloc(std::size_t(std::max<std::int64_t>(slides, 1)) * sizeof(Slide)));
    if (!show->slides) {
        why = "out of memory";
        FreeHeader(show);
        return nullptr;
    }
    for (std::int32_t i = 0; i < show->slideCount; ++i) {
        new (&show->slides[i]) Slide();
        if (ShowReadSlide(stream, show->slides[i]) != 0) {
            why = "slide " + std::to_string(i) + " is cut short or damaged";
            FreeSlides(show, i);
            FreeHeader(show);
            return nullptr;
        }
    }
    why.clear();
    return show;
}

}  // namespace

int ShowReadSound(FileStream* stream, SoundCue& cue) {
    std::uint8_t bytes[SoundCueBytes];
    if (!ReadExactly(stream, bytes, SoundCueBytes)) return -1;
    cue = SoundCue();
    DecodeSoundCue(Fields(bytes), cue);
    return 0;
}

int ShowReadCaption(FileStream* stream, Caption& caption) {
    std::uint8_t bytes[CaptionBytes + 4];
    if (!ReadExactly(stream, bytes, CaptionBytes + 4)) return -1;
    Fields f(bytes);
    caption = Caption();
    DecodeCaption(f, caption);
    std::int32_t length = f.I32(CaptionBytes);
    if (length < 0 || length > BytesLeft(stream)) return -1;
    // One byte more than stored, so a text without its NUL still ends.
    auto* text = static_cast<char*>(PlatAlloc(std::size_t(length) + 1));
    if (!text) return -1;
    if (!ReadExactly(stream, text, length)) {
        PlatFree(text);
        return -1;
    }
    text[length] = '\0';
    caption.captionText = text;
    return 0;
}

int ShowReadSlide(FileStream* stream, Slide& slide) {
    {
        std::uint8_t bytes[SlideBytes];
        if (!ReadExactly(stream, bytes, SlideBytes)) return -1;
        slide = Slide();
        DecodeSlide(Fields(bytes), slide);
    }
    if (ShowReadSound(stream, slide.sound) != 0) return -1;
    std::int32_t captions = CountOf(slide.captionCount);
    slide.captionCount = 0;
    for (std::int32_t i = 0; i < captions; ++i) {
        Caption spare;
        Caption& into = i < SlideMaxCaptions ? slide.captions[i] : spare;
        if (ShowReadCaption(stream, into) != 0) {
            FreeCaptionTexts(slide, slide.captionCount);
            slide.captionCount = 0;
            return -1;
        }
        if (i < SlideMaxCaptions) {
            slide.captionCount = i + 1;
        } else {
            PlatFree(spare.captionText);
        }
    }
    return 0;
}

std::string ShowFileName(std::int32_t n) {
    std::string name = ProgramFolder();
    return n < 0 ? name + "intro" : name + "kalid" + std::to_string(n);
}

ShowHeader* ShowReadFile(std::int32_t n, std::string* why) {
    std::string problem;
    FileStream* stream = CacheOpen(ShowFileName(n).c_str());
    ShowHeader* show = nullptr;
    if (stream) {
        show = ReadShow(stream, problem);
        StreamClose(stream);
    } else {
        problem = ShowMissing;
    }
    if (why) *why = problem;
    return show;
}

void ShowFree(ShowHeader* show) {
    if (!show) return;
    ShowStopPlayback(show);
    MenuStopMusic(show);
    FreeSlides(show, show->slideCount);
    FreeHeader(show);
}
