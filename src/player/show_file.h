// One show file in memory: the header with the show's settings and its
// soundtrack cues, the slides with their sound and captions. The records are
// decoded field by field from the file (show_read.cpp); texts are kept one
// byte longer than their field, so they always end in a NUL.
#pragma once

#include <cstdint>

#include "audio/show/show_view.h"
#include "host/gdi/gdi.h"

struct ShowSoundtrack;

// Record sizes in the file.
inline constexpr std::int32_t ShowHeaderBytes = 51702;
inline constexpr std::int32_t SlideBytes = 16808;
inline constexpr std::int32_t CaptionBytes = 396;
inline constexpr std::int32_t SoundCueBytes = 328;
inline constexpr std::int32_t BackgroundBlockBytes = 284;
// Room in the records: counts above these read every record but keep only
// the first ones.
inline constexpr std::int32_t ShowMaxCues = 100;
inline constexpr std::int32_t SlideMaxCaptions = 40;

// A sound of the soundtrack or of one slide: the settings the scheduler
// reads, and the file's name as the record holds it.
struct SoundCue : SndCueSettings {
    char fileName[264 + 1] = {};  // empty: no sound
};

struct BackgroundBlock {
    std::int32_t pictureOn = 0;
    std::int32_t colour = 0;  // COLORREF, when no picture is used
    std::int32_t border = 0;  // black 1-pixel border around the slide picture
    char pictureName[260 + 1] = {};
    std::int32_t fit = 0;  // 1 inside, 2 fill, 3 stretch, 4 inside the margins, else tiled
    std::int32_t brightness = 0;  // > 0 darken by this black level, < 0 lighten
    std::int32_t shadow = 0;
};

struct Caption {
    std::int32_t x = 0;  // anchor, 1/10000 of the slide width
    std::int32_t y = 0;  // vertical centre, 1/10000 of the slide height
    LOGFONTA font;       // height in 1/20000 of the slide height, width ignored
    std::int32_t colour = 0;
    std::int32_t opacity = 0;  // 0-255, text and outline
    std::int32_t shadowOn = 0;
    std::int32_t shadowOpacity = 0;
    std::int32_t align = 0;  // 0 left, 1 right, 2 centre
    std::int32_t outlineOn = 0;
    std::int32_t outlineColour = 0;
    // The text read after the record, NUL-terminated (allocated with
    // PlatAlloc, freed with the show); empty means no caption.
    char* captionText = nullptr;
};

struct Slide {
    std::int32_t pictureOn = 0;
    char pictureName[260 + 1] = {};
    std::int32_t fit = 0;  // 0 native, 1 inside, 2 fill, 3 stretch, 4/5 as 1/2 within margins
    std::int32_t zoom = 0;      // 1/10000
    std::int32_t offsetX = 0;   // 1/10000 of the shown part's width
    std::int32_t offsetY = 0;   // 1/10000 of the shown part's height
    std::int32_t brightness = 0;  // 1/1000
    std::int32_t blackLevel = 0;  // 1/1000
    std::int32_t whiteLevel = 0;  // 1/1000
    std::int32_t levelsOn = 0;
    std::int32_t opacity = 0;  // 0-255
    std::int32_t tintOn = 0;
    std::int32_t tintColour = 0;
    std::int32_t rotation = 0;  // degrees
    std::int32_t flipX = 0;
    std::int32_t flipY = 0;
    std::int32_t useShowBackground = 0;
    BackgroundBlock background;
    SoundCue sound;  // the record that follows the slide in the file
    std::int32_t duration = 0;      // ms after the transition into it has ended
    std::int32_t transitionId = 0;  // for the change to the next slide
    std::int32_t transitionMs = 0;
    std::int32_t captionCount = 0;  // 0..SlideMaxCaptions
    Caption captions[SlideMaxCaptions];
};

// The show's sound settings (soundOn, the soundtrack's fit and loop, its
// volume and ducking, the slides' sound defaults, the skip and single-pass
// rules) come from SndShowSettings.
struct ShowHeader : SndShowSettings {
    char title[520 + 1] = {};
    std::int32_t aspectMode = 0;  // 0 4:3, 1 16:9, 2 custom, other 4:3
    std::int32_t aspectWidth = 0;   // 0 means 640
    std::int32_t aspectHeight = 0;  // 0 means 480
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    BackgroundBlock defaultBackground;
    std::int32_t cueCount = 0;      // 0..ShowMaxCues
    SoundCue cues[ShowMaxCues];
    Slide* slides = nullptr;  // slideCount records (PlatAlloc)
    std::int32_t slideCount = 0;
    std::int32_t lastShowNumber = 0;
    std::int32_t bannerOn = 0;
    std::int32_t bannerMiddle = 0;
    char bannerText[260 + 1] = {};
    std::int32_t noMenu = 0;
    std::int32_t menuBrightness = 0;
    char maskFolder[260 + 1] = {};
    char menuMusic[260 + 1] = {};
    std::uint8_t leadBand = 0;
    std::uint8_t maximize = 0;
    std::int32_t marginX = 0;  // percent of the slide width
    std::int32_t marginY = 0;  // percent of the slide height
    std::int32_t limitSize = 0;
    std::int32_t limitWidth = 0;
    std::int32_t limitHeight = 0;
    std::int32_t loopSet = 0;
    std::int32_t soundInSaver = 0;
    // Run-time: the soundtrack while the show plays (show_playback.h).
    ShowSoundtrack* soundtrack = nullptr;
};
