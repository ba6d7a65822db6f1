// Fonts over FreeType and fontconfig: a LOGFONTA is matched to a face file
// through fontconfig (so "Arial" finds a metric-compatible face), sized by
// the platform's height rules, and lays out and rasterises ANSI text.
// Characters the face lacks are drawn from a face fontconfig finds for them.
#pragma once

#include <string>
#include <vector>

#include "host/gdi/gdi.h"

namespace host::gdi {

struct FontMetrics {
    LONG ascent = 0;   // baseline below the cell top
    LONG descent = 0;  // cell bottom below the baseline
    LONG height = 0;   // ascent + descent: the line height
    LONG internalLeading = 0;
    LONG externalLeading = 0;
    LONG averageWidth = 0;
    LONG maxWidth = 0;
    LONG weight = FW_NORMAL;
};

// One line of text rendered into 8-bit coverage (0 no ink, 255 full ink).
struct TextImage {
    LONG width = 0;       // advance width of the text
    LONG inkLeft = 0;     // the coverage's left edge relative to the pen start
    LONG inkTop = 0;      // its top edge relative to the cell top
    LONG coverWidth = 0;  // coverage size
    LONG coverHeight = 0;
    std::vector<BYTE> coverage;  // coverWidth * coverHeight, top row first
};

// The path of the face file fontconfig matches for the description (for
// tests and the README: which face a name leads to).
std::string MatchedFontFile(const LOGFONTA& font);

// Metrics of the sized face; false when no face can be loaded.
bool GetFontMetrics(const LOGFONTA& font, FontMetrics& metrics);
// Advance width of each byte of `text` (Windows-1252) in pixels; a character
// in the reversible form of host/kernel/code_page.h is drawn as itself and
// has its advance at its first byte, 0 at the others.
bool MeasureText(const LOGFONTA& font, const std::string& text, std::vector<LONG>& advances);
// Renders one line; `mono` gives two-level coverage (0 or 255) from the
// face's monochrome rasteriser. Underline and strike-out are included.
bool RenderText(const LOGFONTA& font, const std::string& text, bool mono, TextImage& image);

}  // namespace host::gdi
