// Writes show files for tests and tools: a version byte, the 51,702-byte
// header, the soundtrack cue records, then each slide's record, its sound
// record and its captions (record, text length, text). Every field goes to
// its byte offset, little-endian; the areas the player does not read are
// zero. Independent of the player's reader, so the two check each other.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

namespace showbuilder {

struct Cue {
    std::string fileName;
    std::int32_t useShowDefaults = 0;
    std::int32_t volume = 100;
    std::int32_t startOffset = 0;
    std::int32_t cropStart = 0;
    std::int32_t length = 0;
    std::int32_t end = 0;  // a run-time field; the reader never takes it
    std::int32_t fadeIn = 0;
    std::int32_t fadeOut = 0;
    std::int32_t keepPlaying = 0;
    std::int32_t useShowDuck = 0;
    std::int32_t duckPercent = 0;
    std::int32_t duckFadeDown = 0;
    std::int32_t duckFadeUp = 0;
    double fileSeconds = 0;
};

struct Background {
    std::int32_t pictureOn = 0;
    std::int32_t colour = 0;
    std::int32_t border = 0;
    std::string pictureName;
    std::int32_t fit = 0;
    std::int32_t brightness = 0;
    std::int32_t shadow = 0;
};

struct Font {
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    std::uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName = "Arial";
};

struct Caption {
    std::int32_t x = 0, y = 0;
    Font font;
    std::int32_t colour = 0;
    std::int32_t opacity = 255;
    std::int32_t shadowOn = 0;
    std::int32_t shadowOpacity = 0;
    std::int32_t align = 0;
    std::int32_t outlineOn = 0;
    std::int32_t outlineColour = 0;
    std::string text;
    bool textNul = true;  // store the terminating NUL (counted in the length)
};

struct Slide {
    std::int32_t pictureOn = 0;
    std::string pictureName;
    std::int32_t fit = 1;
    std::int32_t zoom = 10000;
    std::int32_t offsetX = 0, offsetY = 0;
    std::int32_t brightness = 0, blackLevel = 0, whiteLevel = 0, levelsOn = 0;
    std::int32_t opacity = 255;
    std::int32_t tintOn = 0, tintColour = 0;
    std::int32_t rotation = 0, flipX = 0, flipY = 0;
    std::int32_t useShowBackground = 0;
    Background background;
    Cue sound;
    std::int32_t duration = 5000;
    std::int32_t transitionId = 0;
    std::int32_t transitionMs = 1000;
    std::vector<Caption> captions;  // the count written is their number
};

struct Show {
    std::uint8_t version = 0;
    std::string title;
    std::int32_t soundOn = 0;
    std::int32_t aspectMode = 0, aspectWidth = 0, aspectHeight = 0;
    std::int32_t fitSoundtrack = 0, loopSoundtrack = 0;
    std::int32_t windowWidth = 640, windowHeight = 480;
    Background defaultBackground;
    std::int32_t trackVolume = 100, duckPercent = 50, duckFadeDown = 0, duckFadeUp = 0;
    std::int32_t slideVolume = 100, slideFadeIn = 0, slideFadeOut = 0;
    std::vector<Cue> cues;  // the count written is their number
    std::vector<Slide> slides;
    std::int32_t skipBeforeMs = 0, skipEndedCues = 0;
    std::int32_t lastShowNumber = 0;
    std::int32_t bannerOn = 0, bannerMiddle = 0;
    std::string bannerText;
    std::int32_t noMenu = 0, menuBrightness = 0;
    std::string maskFolder;
    std::int32_t singlePass = 0;
    std::string menuMusic;
    std::uint8_t leadBand = 0, maximize = 0;
    std::int32_t marginX = 0, marginY = 0;
    std::int32_t limitSize = 0, limitWidth = 0, limitHeight = 0;
    std::int32_t loopSet = 0, soundInSaver = 0;
};

// Where each record of a written file starts.
struct SlideLayout {
    std::size_t record = 0;
    std::size_t sound = 0;
    std::vector<std::size_t> captions;  // caption records
    std::vector<std::size_t> lengths;   // their text lengths
    std::vector<std::size_t> texts;     // their texts
};
struct Layout {
    std::size_t header = 1;
    std::vector<std::size_t> cues;
    std::vector<SlideLayout> slides;
    std::size_t end = 0;  // the file's size
};

// Record sizes.
inline constexpr std::size_t HeaderBytes = 51702;
inline constexpr std::size_t SlideBytes = 16808;
inline constexpr std::size_t CaptionBytes = 396;
inline constexpr std::size_t CueBytes = 328;

// The whole file; `layout` (when given) receives the record offsets.
std::vector<std::uint8_t> WriteShow(const Show& show, Layout* layout = nullptr);

// Writes the file as "<folder>kalid<n>" (n < 0: "<folder>intro").
void SaveShow(const std::string& folder, int n, const Show& show);

// Little-endian stores into a written file, for tests that damage one field.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value);

// One record being written: a zeroed block of its size.
class Record {
public:
    explicit Record(std::size_t size) : bytes_(size, 0) {}
    void I32(std::size_t at, std::int32_t v) { Put32(bytes_, at, v); }
    void I16(std::size_t at, std::int16_t v) {
        bytes_.at(at) = std::uint8_t(v);
        bytes_.at(at + 1) = std::uint8_t(std::uint16_t(v) >> 8);
    }
    void U8(std::size_t at, std::uint8_t v) { bytes_.at(at) = v; }
    void F64(std::size_t at, double v) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) bytes_.at(at + std::size_t(i)) = std::uint8_t(bits >> (8 * i));
    }
    // The text, cut to the field; a text that fills the field has no NUL.
    void Text(std::size_t at, std::size_t size, const std::string& text) {
        std::memcpy(&bytes_.at(at), text.data(), std::min(size, text.size()));
    }
    // Another record placed inside this one.
    void Place(std::size_t at, const std::vector<std::uint8_t>& inner) {
        std::copy(inner.begin(), inner.end(), bytes_.begin() + std::ptrdiff_t(at));
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace showbuilder
