#include "host/gdi/font_engine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "host/kernel/code_page.h"

namespace host::gdi {

namespace {

// The characters of ANSI text, each with the bytes it takes: a name that
// reached the program in the reversible form is drawn with its own
// characters.
struct Character {
    char32_t code;
    std::size_t bytes;
};

std::vector<Character> CharactersOf(const std::string& text) {
    std::vector<Character> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const char32_t code = AnsiCharacterAt(text, at, length);
        out.push_back({code, length});
        at += length;
    }
    return out;
}

// Sizes beyond this are drawn at this size: keeps glyph images bounded.
constexpr LONG kMaxPixelSize = 2048;
// Glyph images kept for reuse, in bytes of coverage.
constexpr std::size_t kGlyphCacheBytes = std::size_t(32) << 20;
// The largest line image rendered (pixels); longer lines at huge sizes fail.
constexpr long long kMaxTextPixels = 1LL << 26;
// The cell height of a font that asks for height 0.
constexpr LONG kDefaultCellHeight = 16;

struct Glyph {
    LONG advance = 0;
    LONG left = 0, top = 0;  // image position: right of the pen, above the baseline
    LONG width = 0, height = 0;
    std::vector<BYTE> coverage;  // 0 to 255, top row first
};

struct Sizing {
    FT_Face face = nullptr;
    FT_UInt ppemX = 0, ppemY = 0;
    FontMetrics metrics;
    LONG underlineTop = 0, underlineSize = 0;  // below the cell top
    LONG strikeTop = 0, strikeSize = 0;
};

LONG Scale(long units, long pixels, long perEm) {
    // Rounded to the nearest pixel, halves away from zero.
    const long long v = (long long)units * pixels;
    return LONG(v >= 0 ? (v + perEm / 2) / perEm : -((-v + perEm / 2) / perEm));
}

class Engine {
public:
    static Engine& Get() {
        static Engine engine;
        return engine;
    }
    std::mutex mutex;

    std::string FileFor(const LOGFONTA& font) {
        const auto* match = Match(font);
        return match ? match->first : std::string();
    }

    bool Size(const LOGFONTA& font, Sizing& sizing) {
        FT_Face face = FaceFor(font);
        if (!face || face->units_per_EM == 0) return false;
        const long perEm = face->units_per_EM;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        long winAscent = os2 ? os2->usWinAscent : face->ascender;
        long winDescent = os2 ? os2->usWinDescent : -face->descender;
        if (winAscent + winDescent <= 0) {
            winAscent = face->ascender;
            winDescent = -face->descender;
        }
        if (winAscent + winDescent <= 0) return false;
        FontMetrics& m = sizing.metrics;
        // Negative heights give the character (em) height, positive ones the
        // cell height (ascent plus descent).
        if (font.lfHeight < 0) {
            const LONG em = std::min<LONG>(-std::max<LONG>(font.lfHeight, -kMaxPixelSize), kMaxPixelSize);
            sizing.ppemY = FT_UInt(em);
            m.ascent = Scale(winAscent, em, perEm);
            m.descent = Scale(winDescent, em, perEm);
        } else {
            const LONG cell = std::min(font.lfHeight == 0 ? kDefaultCellHeight : font.lfHeight,
                                       kMaxPixelSize);
            sizing.ppemY = FT_UInt(std::max<LONG>(1, Scale(cell, perEm, winAscent + winDescent)));
            m.ascent = Scale(winAscent, cell, winAscent + winDescent);
            m.descent = cell - m.ascent;
        }
        m.height = m.ascent + m.descent;
        m.internalLeading = std::max<LONG>(0, m.height - LONG(sizing.ppemY));
        const long averageUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : perEm / 2;
        // A width asks for that average character width.
        const LONG width = LONG(std::min<long long>(std::llabs((long long)font.lfWidth), kMaxPixelSize));
        sizing.ppemX = width == 0 ? sizing.ppemY
                                  : FT_UInt(std::max<LONG>(1, Scale(width, perEm, averageUnits)));
        m.averageWidth = Scale(averageUnits, LONG(sizing.ppemX), perEm);
        m.maxWidth = Scale(face->max_advance_width, LONG(sizing.ppemX), perEm);
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        if (hhea) {
            const long gap = hhea->Line_Gap -
                             ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
            m.externalLeading = std::max<LONG>(0, Scale(gap, LONG(sizing.ppemY), perEm));
        }
        m.weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        const long lineUnits = post && post->underlineThickness > 0 ? post->underlineThickness : perEm / 14;
        const long underUnits = post ? post->underlinePosition : -perEm / 10;
        sizing.underlineSize = std::max<LONG>(1, Scale(lineUnits, LONG(sizing.ppemY), perEm));
        sizing.underlineTop = m.ascent - Scale(underUnits, LONG(sizing.ppemY), perEm);
        const long strikeUnits = os2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : lineUnits;
        const long strikePos = os2 ? os2->yStrikeoutPosition : perEm / 4;
        sizing.strikeSize = std::max<LONG>(1, Scale(strikeUnits, LONG(sizing.ppemY), perEm));
        sizing.strikeTop = m.ascent - Scale(strikePos, LONG(sizing.ppemY), perEm);
        sizing.face = face;
        return FT_Set_Pixel_Sizes(face, sizing.ppemX, sizing.ppemY) == 0;
    }

    // The advance of one character at the sizing's size, without rendering.
    LONG AdvanceFor(const Sizing& sizing, char32_t code) {
        const auto key = std::make_tuple(sizing.face, sizing.ppemX, sizing.ppemY, code);
        auto it = advances_.find(key);
        if (it != advances_.end()) return it->second;
        LONG advance = 0;
        if (code >= 0x20) {
            const auto [face, index] = GlyphIndex(sizing, code);
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
                advance = LONG((face->glyph->advance.x + 32) >> 6);
        }
        advances_.emplace(key, advance);
        return advance;
    }

    // The glyph of one character at the sizing's size; controls have none.
    const Glyph& GlyphFor(const Sizing& sizing, char32_t code, bool mono) {
        const auto key = std::make_tuple(sizing.face, sizing.ppemX, sizing.ppemY, code, mono);
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
        Glyph glyph;
        // Advances come from the normally hinted outline in both modes, so
        // layout does not depend on the rendering.
        glyph.advance = AdvanceFor(sizing, code);
        if (code >= 0x20) {
            const auto [face, index] = GlyphIndex(sizing, code);
            Rasterise(face, index, mono, glyph);
        }
        // Large sizes make large images: the cache starts again when it
        // holds more than its budget. Callers use a glyph before asking for
        // the next one.
        if (cachedBytes_ + glyph.coverage.size() > kGlyphCacheBytes) {
            glyphs_.clear();
            cachedBytes_ = 0;
        }
        cachedBytes_ += glyph.coverage.size();
        return glyphs_.emplace(key, std::move(glyph)).first->second;
    }

private:
    Engine() {
        FcInit();
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }

    using MatchKey = std::tuple<std::string, bool, bool>;
    using FaceFile = std::pair<std::string, int>;

    const FaceFile* Match(const LOGFONTA& font) {
        char name[LF_FACESIZE + 1] = {};
        std::memcpy(name, font.lfFaceName, LF_FACESIZE);
        const bool bold = font.lfWeight >= 600;
        const bool italic = font.lfItalic != 0;
        MatchKey key{name, bold, italic};
        auto it = matches_.find(key);
        if (it != matches_.end()) return it->second.first.empty() ? nullptr : &it->second;
        FaceFile found;
        // The platform's name in the font's code page; an empty name takes
        // the default sans-serif face.
        const std::string family = name[0] ? AnsiToUtf8(name) : std::string("sans-serif");
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                found = {reinterpret_cast<const char*>(file), index};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        auto& stored = matches_[key] = found;
        return stored.first.empty() ? nullptr : &stored;
    }

    FT_Face FaceFor(const LOGFONTA& font) {
        const FaceFile* file = Match(font);
        return file ? FaceOfFile(*file) : nullptr;
    }

    FT_Face FaceOfFile(const FaceFile& file) {
        if (!library_) return nullptr;
        auto it = faces_.find(file);
        if (it != faces_.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.first.c_str(), file.second, &face) != 0) face = nullptr;
        faces_[file] = face;
        return face;
    }

    // The face and glyph index that draw a character at the sizing's size:
    // the sizing's face when it has the character, else a face fontconfig
    // finds for it (as the platform links fonts for scripts a face lacks),
    // sized alike; the sizing's missing glyph when no face has it.
    std::pair<FT_Face, FT_UInt> GlyphIndex(const Sizing& sizing, char32_t code) {
        const FT_UInt index = FT_Get_Char_Index(sizing.face, FT_ULong(code));
        if (index != 0 || code < 0x80) return {sizing.face, index};
        FT_Face other = FallbackFace(code);
        if (!other || FT_Set_Pixel_Sizes(other, sizing.ppemX, sizing.ppemY) != 0) return {sizing.face, 0};
        return {other, FT_Get_Char_Index(other, FT_ULong(code))};
    }

    FT_Face FallbackFace(char32_t code) {
        auto known = fallbacks_.find(code);
        if (known != fallbacks_.end()) return known->second;
        FT_Face found = nullptr;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* characters = FcCharSetCreate();
        FcCharSetAddChar(characters, FcChar32(code));
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                FT_Face face = FaceOfFile({reinterpret_cast<const char*>(file), index});
                if (face && FT_Get_Char_Index(face, FT_ULong(code)) != 0) found = face;
            }
            FcPatternDestroy(match);
        }
        FcCharSetDestroy(characters);
        FcPatternDestroy(pattern);
        fallbacks_[code] = found;
        return found;
    }

    void Rasterise(FT_Face face, FT_UInt index, bool mono, Glyph& glyph) {
        if (FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) != 0) return;
        if (FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph.left = face->glyph->bitmap_left;
        glyph.top = face->glyph->bitmap_top;
        glyph.width = LONG(bitmap.width);
        glyph.height = LONG(bitmap.rows);
        glyph.coverage.assign(std::size_t(glyph.width) * std::size_t(glyph.height), 0);
        for (LONG y = 0; y < glyph.height; ++y) {
            const BYTE* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            for (LONG x = 0; x < glyph.width; ++x) {
                BYTE value;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1)
                    value = BYTE(row[x] * 255 / (bitmap.num_grays - 1));
                else
                    value = 0;
                glyph.coverage[std::size_t(y) * std::size_t(glyph.width) + std::size_t(x)] = value;
            }
        }
    }

    FT_Library library_ = nullptr;
    std::map<MatchKey, FaceFile> matches_;
    std::map<FaceFile, FT_Face> faces_;
    std::map<char32_t, FT_Face> fallbacks_;
    std::map<std::tuple<FT_Face, FT_UInt, FT_UInt, char32_t, bool>, Glyph> glyphs_;
    std::size_t cachedBytes_ = 0;
    std::map<std::tuple<FT_Face, FT_UInt, FT_UInt, char32_t>, LONG> advances_;
};

void FillRows(TextImage& image, LONG top, LONG size, LONG width) {
    for (LONG y = std::max<LONG>(top, image.inkTop); y < std::min(top + size, image.inkTop + image.coverHeight); ++y)
        for (LONG x = 0; x < width; ++x)
            image.coverage[std::size_t(y - image.inkTop) * std::size_t(image.coverWidth) +
                           std::size_t(x - image.inkLeft)] = 255;
}

}  // namespace

std::string MatchedFontFile(const LOGFONTA& font) {
    Engine& engine = Engine::Get();
    std::lock_guard lock(engine.mutex);
    return engine.FileFor(font);
}

bool GetFontMetrics(const LOGFONTA& font, FontMetrics& metrics) {
    Engine& engine = Engine::Get();
    std::lock_guard lock(engine.mutex);
    Sizing sizing;
    if (!engine.Size(font, sizing)) return false;
    metrics = sizing.metrics;
    return true;
}

bool MeasureText(const LOGFONTA& font, const std::string& text, std::vector<LONG>& advances) {
    Engine& engine = Engine::Get();
    std::lock_guard lock(engine.mutex);
    Sizing sizing;
    if (!engine.Size(font, sizing)) return false;
    advances.clear();
    // A character of several bytes has its advance at its first byte.
    for (const Character& c : CharactersOf(text)) {
        advances.push_back(engine.AdvanceFor(sizing, c.code));
        advances.resize(advances.size() + c.bytes - 1, 0);
    }
    return true;
}

bool RenderText(const LOGFONTA& font, const std::string& text, bool mono, TextImage& image) {
    Engine& engine = Engine::Get();
    std::lock_guard lock(engine.mutex);
    Sizing sizing;
    if (!engine.Size(font, sizing)) return false;
    const LONG ascent = sizing.metrics.ascent;
    // First pass: the advance width and the box holding the cell and all ink.
    LONG pen = 0, left = 0, top = 0, right = 0, bottom = sizing.metrics.height;
    const std::vector<Character> characters = CharactersOf(text);
    for (const Character& c : characters) {
        const Glyph& g = engine.GlyphFor(sizing, c.code, mono);
        if (g.width > 0 && g.height > 0) {
            left = std::min(left, pen + g.left);
            right = std::max(right, pen + g.left + g.width);
            top = std::min(top, ascent - g.top);
            bottom = std::max(bottom, ascent - g.top + g.height);
        }
        pen += g.advance;
    }
    right = std::max(right, pen);
    if ((long long)(right - left) * (bottom - top) > kMaxTextPixels) return false;
    image.width = pen;
    image.inkLeft = left;
    image.inkTop = top;
    image.coverWidth = right - left;
    image.coverHeight = bottom - top;
    image.coverage.assign(std::size_t(image.coverWidth) * std::size_t(image.coverHeight), 0);
    pen = 0;
    for (const Character& c : characters) {
        const Glyph& g = engine.GlyphFor(sizing, c.code, mono);
        for (LONG y = 0; y < g.height; ++y) {
            const LONG cy = ascent - g.top + y - top;
            for (LONG x = 0; x < g.width; ++x) {
                BYTE& cell = image.coverage[std::size_t(cy) * std::size_t(image.coverWidth) +
                                            std::size_t(pen + g.left + x - left)];
                cell = std::max(cell, g.coverage[std::size_t(y) * std::size_t(g.width) + std::size_t(x)]);
            }
        }
        pen += g.advance;
    }
    if (font.lfUnderline) FillRows(image, sizing.underlineTop, sizing.underlineSize, image.width);
    if (font.lfStrikeOut) FillRows(image, sizing.strikeTop, sizing.strikeSize, image.width);
    return true;
}

}  // namespace host::gdi

// GCC says it builds with AddressSanitizer by __SANITIZE_ADDRESS__, clang
// by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALIDOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KALIDOR_ADDRESS_SANITIZER)
// What the leak checker of sanitizer builds is told to pass over, for the
// whole host layer (a program may define this once): fontconfig loses a few
// bytes of its own while it parses its configuration files on first use, and
// SDL's video start, also one that fails, leaves libdbus's connection to the
// session bus behind.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif
