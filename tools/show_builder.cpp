/*
 * Serialises a Show into one byte buffer and can report where each part landed. Small helpers each
 * fill a zeroed Record of fixed size, and WriteShow strings those records together behind the
 * version byte. Cues and captions are written twice, once as copies inside the header or slide
 * record and once as records of their own that follow it. SaveShow puts the finished buffer on
 * disk.
 */
#include "show_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace showbuilder {

namespace {

std::vector<std::uint8_t> CueRecord(const Cue& c) {
    Record r(CueBytes);
    r.Text(0, 264, c.fileName);
    r.I32(264, c.useShowDefaults);
    r.I32(268, c.volume);
    r.I32(272, c.startOffset);
    r.I32(276, c.cropStart);
    r.I32(280, c.length);
    r.I32(284, c.end);
    r.I32(288, c.fadeIn);
    r.I32(292, c.fadeOut);
    r.I32(296, c.keepPlaying);
    r.I32(300, c.useShowDuck);
    r.I32(304, c.duckPercent);
    r.I32(308, c.duckFadeDown);
    r.I32(312, c.duckFadeUp);
    r.F64(316, c.fileSeconds);
    return r.bytes();
}

// Fills a 284-byte block inside a larger record, starting at the given offset. In a slide it spans
// 328 to 611, directly before the sound copy at 612; in the header it ends where trackVolume
// begins, at 5060.
void PutBackground(Record& r, std::size_t at, const Background& b) {
    r.I32(at, b.pictureOn);
    r.I32(at + 4, b.colour);
    r.I32(at + 8, b.border);
    r.Text(at + 12, 260, b.pictureName);
    r.I32(at + 272, b.fit);
    r.I32(at + 276, b.brightness);
    r.I32(at + 280, b.shadow);
}

// Packs everything about a caption except its text, which WriteShow appends after the record with
// its length. Bytes 20 to 79 hold the font in the field order of the Windows LOGFONTA structure.
std::vector<std::uint8_t> CaptionRecord(const Caption& c) {
    Record r(CaptionBytes);
    r.I32(0, c.x);
    r.I32(4, c.y);
    const Font& f = c.font;
    r.I32(20, f.height);
    r.I32(24, f.width);
    r.I32(28, f.escapement);
    r.I32(32, f.orientation);
    r.I32(36, f.weight);
    r.U8(40, f.italic);
    r.U8(41, f.underline);
    r.U8(42, f.strikeOut);
    r.U8(43, f.charSet);
    r.U8(44, f.outPrecision);
    r.U8(45, f.clipPrecision);
    r.U8(46, f.quality);
    r.U8(47, f.pitchAndFamily);
    r.Text(48, 32, f.faceName);
    r.I32(80, c.colour);
    r.I32(84, c.opacity);
    r.I32(88, c.shadowOn);
    r.I32(92, c.shadowOpacity);
    r.I32(96, c.align);
    r.I32(100, c.outlineOn);
    r.I32(104, c.outlineColour);
    return r.bytes();
}

std::vector<std::uint8_t> SlideRecord(const Slide& s) {
    Record r(SlideBytes);
    r.I32(0, s.pictureOn);
    r.Text(4, 260, s.pictureName);
    r.I32(264, s.fit);
    r.I32(268, s.zoom);
    r.I32(272, s.offsetX);
    r.I32(276, s.offsetY);
    r.I32(280, s.brightness);
    r.I32(284, s.blackLevel);
    r.I32(288, s.whiteLevel);
    r.I32(292, s.levelsOn);
    r.I32(296, s.opacity);
    r.I32(300, s.tintOn);
    r.I32(304, s.tintColour);
    r.I32(308, s.rotation);
    r.I32(312, s.flipX);
    r.I32(316, s.flipY);
    r.I32(324, s.useShowBackground);
    PutBackground(r, 328, s.background);
    // The authoring tool keeps a copy of the sound and the captions in the
    // record as well; the records after it are the ones that count.
    r.Place(612, CueRecord(s.sound));
    r.I32(948, s.duration);
    r.I32(956, s.transitionId);
    r.I32(960, s.transitionMs);
    r.I32(964, std::int32_t(s.captions.size()));
    // Forty copies end exactly at the record's end, 968 + 40 * 396 = 16808, and Place does not
    // check bounds, so the limit must stay. The count above is not limited: 45 captions store 45
    // but only 40 copies, and WriteShow still appends all 45.
    for (std::size_t i = 0; i < s.captions.size() && i < 40; ++i) r.Place(968 + i * CaptionBytes, CaptionRecord(s.captions[i]));
    return r.bytes();
}

std::vector<std::uint8_t> HeaderRecord(const Show& s) {
    Record r(HeaderBytes);
    r.Text(0, 520, s.title);
    r.I32(520, s.soundOn);
    r.I32(528, s.aspectMode);
    r.I32(532, s.aspectWidth);
    r.I32(536, s.aspectHeight);
    r.I32(548, s.fitSoundtrack);
    r.I32(552, s.loopSoundtrack);
    r.I32(4196, s.windowWidth);
    r.I32(4200, s.windowHeight);
    PutBackground(r, 4776, s.defaultBackground);
    r.I32(5060, s.trackVolume);
    r.I32(5064, s.duckPercent);
    r.I32(5068, s.duckFadeDown);
    r.I32(5072, s.duckFadeUp);
    r.I32(5076, s.slideVolume);
    r.I32(5080, s.slideFadeIn);
    r.I32(5084, s.slideFadeOut);
    r.I32(5088, std::int32_t(s.cues.size()));
    // At most 100 copies fit the space used here, ending at 5092 + 100 * 328 = 37892, while the
    // count above gives the full number of cues.
    for (std::size_t i = 0; i < s.cues.size() && i < 100; ++i) r.Place(5092 + i * CueBytes, CueRecord(s.cues[i]));
    r.I32(46936, std::int32_t(s.slides.size()));
    r.I32(47036, s.skipBeforeMs);
    r.I32(47040, s.skipEndedCues);
    r.I32(47044, s.lastShowNumber);
    r.I32(47048, s.bannerOn);
    r.I32(47052, s.bannerMiddle);
    r.Text(47056, 260, s.bannerText);
    r.I32(47316, s.noMenu);
    r.I32(47320, s.menuBrightness);
    r.Text(47324, 260, s.maskFolder);
    r.I32(47584, s.singlePass);
    r.Text(47600, 260, s.menuMusic);
    r.U8(47884, s.leadBand);
    r.U8(47885, s.maximize);
    // Two single bytes at 47884 and 47885 leave the 32-bit fields from here on at offsets that are
    // not multiples of four. Record stores byte by byte, so no alignment is needed.
    r.I32(47886, s.marginX);
    r.I32(47890, s.marginY);
    r.I32(47894, s.limitSize);
    r.I32(47898, s.limitWidth);
    r.I32(47902, s.limitHeight);
    r.I32(47906, s.loopSet);
    r.I32(47910, s.soundInSaver);
    return r.bytes();
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// Overwrites four existing bytes and never grows the vector; at() throws std::out_of_range past
// the end. The unsigned cast makes the shifts work on the bit pattern, so -2 becomes FE FF FF FF.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + std::size_t(i)) = std::uint8_t(std::uint32_t(value) >> (8 * i));
}

// Each offset is noted as out.size() just before its part is appended, so the two steps must stay
// in that order. Without cues, the first slide record starts at 1 + 51702 = 51703 and its sound at
// 68511.
std::vector<std::uint8_t> WriteShow(const Show& show, Layout* layout) {
    Layout at;
    std::vector<std::uint8_t> out{show.version};
    Append(out, HeaderRecord(show));
    for (const Cue& cue : show.cues) {
        at.cues.push_back(out.size());
        Append(out, CueRecord(cue));
    }
    for (const Slide& slide : show.slides) {
        SlideLayout& sl = at.slides.emplace_back();
        sl.record = out.size();
        Append(out, SlideRecord(slide));
        sl.sound = out.size();
        Append(out, CueRecord(slide.sound));
        for (const Caption& c : slide.captions) {
            sl.captions.push_back(out.size());
            Append(out, CaptionRecord(c));
            std::vector<std::uint8_t> text(c.text.begin(), c.text.end());
            // The stored length counts this NUL: "abc" gives 4 with textNul and 3 without.
            if (c.textNul) text.push_back(0);
            sl.lengths.push_back(out.size());
            // Makes room for the length first, because Put32 only writes into bytes that exist.
            out.resize(out.size() + 4);
            Put32(out, sl.lengths.back(), std::int32_t(text.size()));
            sl.texts.push_back(out.size());
            Append(out, text);
        }
    }
    at.end = out.size();
    if (layout) *layout = at;
    return out;
}

// Any negative n selects the name "intro", while 0 gives "kalid0". The folder must exist and end
// with a separator, since the name is joined directly and opening a stream creates no directories.
void SaveShow(const std::string& folder, int n, const Show& show) {
    std::string path = folder + (n < 0 ? std::string("intro") : "kalid" + std::to_string(n));
    std::vector<std::uint8_t> bytes = WriteShow(show);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check reports it too.
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace showbuilder
