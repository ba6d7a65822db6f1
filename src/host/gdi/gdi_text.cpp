// Fonts and text: CreateFontIndirectA, DrawTextA, GetTextExtentPoint32A.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "host/gdi/canvas.h"
#include "host/gdi/font_engine.h"
#include "host/gdi/gdi.h"

using namespace host::gdi;

namespace {

// The font selected into a context (stock fonts: the default description).
bool DcFont(HDC handle, LOGFONTA& font) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    if (!dc) return false;
    // A handle that is 0 or names no font object gives null here. The description is copied out,
    // so measuring and rendering can run without the table lock.
    auto selected = FindFont(dc->font);
    font = selected ? selected->logFont : LOGFONTA{};
    return true;
}

// Removes the '&' prefix marks: "&&" stands for one '&', a single '&' is
// dropped (the platform underlines the next character; that mark is not
// drawn here).
std::string StripPrefixes(const std::string& text) {
    std::string out;
    // "&File" becomes "File" and "A&&B" becomes "A&B"; a lone mark at the very end is dropped as
    // well.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            // Skips the second mark of the pair; otherwise it would be taken as the start of
            // another prefix.
            ++i;
        }
    }
    return out;
}

// Sums the advances in [begin, end). Positions in the text serve as indices, so there must be one
// advance for each char.
LONG Width(const std::vector<LONG>& advances, std::size_t begin, std::size_t end) {
    return std::accumulate(advances.begin() + std::ptrdiff_t(begin),
                           advances.begin() + std::ptrdiff_t(end), LONG(0));
}

// Breaks one paragraph into lines no wider than `limit` at spaces; a word
// wider than the limit stays whole on its own line. Spaces at a break are
// dropped.
void WrapParagraph(const std::string& text, std::size_t begin, std::size_t end,
                   const std::vector<LONG>& advances, LONG limit, std::vector<std::string>& lines) {
    // With every advance 10 and a limit of 50, "aa bb cc" first grows to "aa bb", exactly 50;
    // adding " cc" would make 80, so that line is stored and the next starts at "cc".
    std::size_t lineStart = begin, lineEnd = begin;  // the line so far: [lineStart, lineEnd)
    std::size_t at = begin;
    bool empty = true;
    while (at < end) {
        std::size_t wordStart = at;
        while (wordStart < end && text[wordStart] == ' ') ++wordStart;
        std::size_t wordEnd = wordStart;
        while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
        if (wordStart == end) break;  // trailing spaces
        if (empty) {
            // The first line starts at the gap, not the word, so a paragraph's leading spaces are
            // kept and count towards its width.
            lineStart = at;
            lineEnd = wordEnd;
            empty = false;
        } else if (Width(advances, lineStart, wordEnd) <= limit) {
            lineEnd = wordEnd;
        } else {
            lines.push_back(text.substr(lineStart, lineEnd - lineStart));
            // After a break the line starts at the word itself, which is what drops the spaces
            // there.
            lineStart = wordStart;
            lineEnd = wordEnd;
        }
        at = wordEnd;
    }
    // The last line is still pending when the loop ends. A blank paragraph adds an empty string,
    // so blank lines keep their height.
    lines.push_back(empty ? std::string() : text.substr(lineStart, lineEnd - lineStart));
}

std::vector<std::string> BreakLines(const std::string& text, const std::vector<LONG>& advances,
                                    UINT format, LONG limit) {
    std::vector<std::string> lines;
    // Line breaks stay in the text here, and the limit is not applied.
    if (format & DT_SINGLELINE) {
        lines.push_back(text);
        return lines;
    }
    std::size_t begin = 0;
    while (true) {
        // CR, LF and CR LF each end one line: "a\r\nb\n" gives "a", "b" and a final empty line.
        std::size_t end = text.find_first_of("\r\n", begin);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (format & DT_WORDBREAK)
            WrapParagraph(text, begin, stop, advances, limit, lines);
        else
            lines.push_back(text.substr(begin, stop - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
        if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') ++begin;
    }
    return lines;
}

COLORREF Blend(COLORREF ink, COLORREF base, unsigned coverage) {
    auto mix = [coverage](unsigned a, unsigned b) {
        // Adding 127 rounds the division by 255. Coverage 0 gives exactly the base and 255 exactly
        // the ink; black on white at 128 gives (255 * 127 + 127) / 255 = 127.
        return BYTE((a * coverage + b * (255 - coverage) + 127) / 255);
    };
    return RGB(mix(GetRValue(ink), GetRValue(base)), mix(GetGValue(ink), GetGValue(base)),
               mix(GetBValue(ink), GetBValue(base)));
}

// Draws one rendered line with its cell at (x, y), clipped to `clip`.
void PaintLine(const DcView& view, const TextImage& image, LONG x, LONG y, LONG cellHeight,
               const RECT* clip) {
    const COLORREF ink = ResolveColour(view.dc.textColour, view.palette);
    const COLORREF back = ResolveColour(view.dc.bkColour, view.palette);
    const bool opaque = view.dc.bkMode == OPAQUE;
    // The rectangle the coverage bitmap occupies. It is placed relative to the cell's corner and
    // may reach outside the cell.
    RECT box{x + image.inkLeft, y + image.inkTop, x + image.inkLeft + image.coverWidth,
             y + image.inkTop + image.coverHeight};
    if (clip) {
        // Clipping can only shrink the box, so the lookups in the coverage bitmap below stay
        // within its bounds.
        box.left = std::max(box.left, clip->left);
        box.top = std::max(box.top, clip->top);
        box.right = std::min(box.right, clip->right);
        box.bottom = std::min(box.bottom, clip->bottom);
        if (box.left >= box.right || box.top >= box.bottom) return;
    }
    const RECT cell{x, y, x + image.width, y + cellHeight};
    PaintRect(view, box, [&](LONG px, LONG py, COLORREF old) {
        // Turns the pixel into a row and column of the coverage bitmap. With a coverWidth of 20,
        // row 2 and column 0 give index 40.
        const unsigned c = image.coverage[std::size_t(py - y - image.inkTop) * std::size_t(image.coverWidth) +
                                          std::size_t(px - x - image.inkLeft)];
        const bool inCell = px >= cell.left && px < cell.right && py >= cell.top && py < cell.bottom;
        // Inside the cell an opaque background replaces the old pixel even where there is no ink.
        // Ink that overhangs the cell falls through and blends with what is already there.
        if (opaque && inCell) return std::pair{true, Blend(ink, back, c)};
        if (c == 0) return std::pair{false, old};
        return std::pair{true, Blend(ink, old, c)};
    });
}

// A one-bit bitmap has no room for blended edge shades, so its text is rendered without them.
bool IsMonoTarget(const DcView& view) {
    return view.bitmap && view.bitmap->bitsPerPixel == 1 && view.dc.kind == DcKind::Memory;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* description) {
    if (!description) return 0;
    auto font = std::make_shared<Font>();
    font->logFont = *description;
    // The caller's name may fill the whole field; the stored copy is cut so that it always ends.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return AddObject(std::move(font));
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
    // Null text is accepted when the length is 0, and is then measured as an empty string.
    if (!size || length < 0 || (!text && length > 0)) return FALSE;
    LOGFONTA font;
    if (!DcFont(dc, font)) return FALSE;
    FontMetrics metrics;
    std::vector<LONG> advances;
    if (!GetFontMetrics(font, metrics) || !MeasureText(font, std::string(text ? text : "", std::size_t(length)), advances))
        return FALSE;
    // The whole string counts as one line: '&' marks are measured and line breaks do not add
    // height, unlike in DrawTextA.
    size->cx = Width(advances, 0, advances.size());
    size->cy = metrics.height;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* out) {
    if (!out) return FALSE;
    LOGFONTA font;
    FontMetrics m;
    if (!DcFont(dc, font) || !GetFontMetrics(font, m)) return FALSE;
    out->tmHeight = m.height;
    out->tmAscent = m.ascent;
    out->tmDescent = m.descent;
    out->tmInternalLeading = m.internalLeading;
    out->tmExternalLeading = m.externalLeading;
    out->tmAveCharWidth = m.averageWidth;
    out->tmMaxCharWidth = m.maxWidth;
    out->tmWeight = m.weight;
    return TRUE;
}

// Measures the text, breaks it into lines, then either reports the size or paints line by line. A
// negative length means the text is zero-terminated. Failures return 0.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
    if (!text || !rect) return 0;
    LOGFONTA font;
    if (!DcFont(dc, font)) return 0;
    std::string content = length < 0 ? std::string(text) : std::string(text, std::size_t(length));
    // Marks must go before measuring, or the advances would not match the characters that are
    // drawn.
    if (!(format & DT_NOPREFIX)) content = StripPrefixes(content);
    FontMetrics metrics;
    std::vector<LONG> advances;
    if (!GetFontMetrics(font, metrics) || !MeasureText(font, content, advances)) return 0;
    const std::vector<std::string> lines =
        BreakLines(content, advances, format, rect->right - rect->left);
    std::vector<LONG> widths;
    for (const std::string& line : lines) {
        std::vector<LONG> lineAdvances;
        // Lines come back as plain strings without their positions in the content, so each is
        // measured again for alignment.
        MeasureText(font, line, lineAdvances);
        widths.push_back(Width(lineAdvances, 0, lineAdvances.size()));
    }
    const LONG lineHeight = metrics.height;
    const LONG total = lineHeight * LONG(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + (widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end()));
        rect->bottom = rect->top + total;
        return total;
    }
    LONG top = rect->top;
    // Vertical alignment applies to single lines only. A 16-high line centred in a 40-high
    // rectangle starts 12 below its top; a line higher than the rectangle starts above it.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    DcView view;
    if (!ViewDc(dc, view)) return 0;
    const bool mono = IsMonoTarget(view) || font.lfQuality == NONANTIALIASED_QUALITY;
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextImage image;
        // A failure on a later line returns 0 although the earlier lines are already painted.
        if (!RenderText(font, lines[i], mono, image)) return 0;
        LONG left = rect->left;
        if (format & DT_CENTER)
            left = rect->left + (rect->right - rect->left - widths[i]) / 2;
        else if (format & DT_RIGHT)
            left = rect->right - widths[i];
        PaintLine(view, image, left, top + LONG(i) * lineHeight, lineHeight, clip);
    }
    // The result runs from the rectangle's top to the line's bottom: 12 + 16 = 28 for the centred
    // line above, 40 when aligned to the bottom.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - rect->top + lineHeight;
    return total;
}
