// The attribute record of one statement line, the parser that fills it from
// a key=value list, and the character scanner that every part of the script
// language uses to find words, values and lines.
#pragma once

#include <cstdint>

#include "host/base.h"

inline constexpr std::int32_t kParamUnset = -32768;
inline constexpr COLORREF kColorUnset = 0x80000001;

// One statement's attributes. Each field takes the keyword of its name. A
// record starts zero-filled; ScriptResetParams presets the unset values.
// The record owns its texts and frees them when it goes away.
struct ScriptParams {
    std::int32_t width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0, enabled = 0, ctrl = 0,
                 alt = 0, shift = 0, key = 0, thumbsizex = 0, thumbsizey = 0, maximize = 0, visible = 0,
                 bits = 0, innerOpacity = 0, innerBitX = 0, innerBitY = 0, innerXparX = 0, innerXparY = 0,
                 outerOpacity = 0, outerBitX = 0, outerBitY = 0, outerXparX = 0, outerXparY = 0,
                 thickness = 0, textWidth = 0, textHeight = 0, shadow = 0, bold = 0, italic = 0,
                 underline = 0, strike = 0, outline = 0, emboss = 0, gloss = 0, angle = 0, bright = 0,
                 contrast = 0, black = 0, white = 0, horz = 0, vert = 0, radius = 0, imageWidth = 0,
                 imageHeight = 0, oversample = 0, ssActive = 0, ssDelay = 0, ssPause = 0, ssOrder = 0,
                 zoom = 0, zoomAdd = 0, pan = 0, crop = 0, resize = 0, redeye = 0, fade = 0, reload = 0;
    COLORREF innerColor = 0, outerColor = 0, backlight = 0, shadowColor = 0;
    char *source = nullptr, *dest = nullptr, *name = nullptr, *trigger = nullptr, *normalstate = nullptr,
         *overstate = nullptr, *downstate = nullptr, *seldownstate = nullptr, *text = nullptr,
         *parent = nullptr, *size = nullptr, *close = nullptr, *innerBit = nullptr, *innerXpar = nullptr,
         *outerBit = nullptr, *outerXpar = nullptr, *gotoLabel = nullptr, *call = nullptr, *in = nullptr,
         *out = nullptr, *doubleClick = nullptr, *valid = nullptr, *invalid = nullptr, *path = nullptr;

    ScriptParams() = default;
    ScriptParams(const ScriptParams&) = delete;
    ScriptParams& operator=(const ScriptParams&) = delete;
    ~ScriptParams();
};

// Whether a field holds something other than its unset value.
inline bool ParamGiven(std::int32_t value) { return value != kParamUnset; }
inline bool ParamGiven(COLORREF value) { return value != kColorUnset; }
inline bool ParamGiven(const char* value) { return value != nullptr; }

// Walks the text from `text` and returns the first position where it stops;
// never passes the terminating NUL. Outside double quotes it stops at CR or LF
// (stopAtLineEnd), at a space or tab (stopAtBlank), at '=' (stopAtEquals); it
// stops at anything but a line end (skipLineEnds) and at anything but a blank
// or a line end (skipBlanks); otherwise it steps over the character, a double
// quote toggling the inside-quotes state.
const char* ScriptScan(const char* text, bool stopAtBlank, bool skipBlanks, bool stopAtLineEnd,
                       bool stopAtEquals, bool skipLineEnds);
// The three combinations used throughout: the line end; blanks skipped (a line
// end or anything else stops); the first character after the line end's run of
// CR and LF characters.
const char* ScriptLineEnd(const char* text);
const char* ScriptSkipBlanks(const char* text);
const char* ScriptNextLine(const char* text);

inline bool ScriptIsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool ScriptIsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Frees every text field, then presets the integers to -32768, the colours to
// 0x80000001 and the texts to null.
void ScriptResetParams(ScriptParams& params);
// Resets the record, then fills it from one line of key=value items; 0.
int ScriptParseParams(const char* text, ScriptParams& params);
// A copy of the text from malloc; the fixed text "AllocString nogo" when memory
// runs out (ScriptResetParams never frees that one).
char* AllocString(const char* text);
