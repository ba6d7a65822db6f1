#include "script/script_params.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/keywords.h"
#include "script/script_values.h"

namespace {

char kAllocStringNogo[] = "AllocString nogo";

template <typename T>
struct Field {
    std::int32_t id;
    T ScriptParams::* member;
};

constexpr Field<std::int32_t> kIntFields[] = {
    {KwWidth, &ScriptParams::width},           {KwHeight, &ScriptParams::height},
    {KwLeft, &ScriptParams::left},             {KwTop, &ScriptParams::top},
    {KwRight, &ScriptParams::right},           {KwBottom, &ScriptParams::bottom},
    {KwEnabled, &ScriptParams::enabled},       {KwCtrl, &ScriptParams::ctrl},
    {KwAlt, &ScriptParams::alt},               {KwShift, &ScriptParams::shift},
    {KwKey, &ScriptParams::key},               {KwThumbsizex, &ScriptParams::thumbsizex},
    {KwThumbsizey, &ScriptParams::thumbsizey}, {KwMaximize, &ScriptParams::maximize},
    {KwVisible, &ScriptParams::visible},       {KwBits, &ScriptParams::bits},
    {KwInnerOpacity, &ScriptParams::innerOpacity}, {KwInnerBitX, &ScriptParams::innerBitX},
    {KwInnerBitY, &ScriptParams::innerBitY},   {KwInnerXparX, &ScriptParams::innerXparX},
    {KwInnerXparY, &ScriptParams::innerXparY}, {KwOuterOpacity, &ScriptParams::outerOpacity},
    {KwOuterBitX, &ScriptParams::outerBitX},   {KwOuterBitY, &ScriptParams::outerBitY},
    {KwOuterXparX, &ScriptParams::outerXparX}, {KwOuterXparY, &ScriptParams::outerXparY},
    {KwThickness, &ScriptParams::thickness},   {KwTextWidth, &ScriptParams::textWidth},
    {KwTextHeight, &ScriptParams::textHeight}, {KwShadow, &ScriptParams::shadow},
    {KwBold, &ScriptParams::bold},             {KwItalic, &ScriptParams::italic},
    {KwUnderline, &ScriptParams::underline},   {KwStrike, &ScriptParams::strike},
    {KwOutline, &ScriptParams::outline},       {KwEmboss, &ScriptParams::emboss},
    {KwGloss, &ScriptParams::gloss},           {KwAngle, &ScriptParams::angle},
    {KwBright, &ScriptParams::bright},         {KwContrast, &ScriptParams::contrast},
    {KwBlack, &ScriptParams::black},           {KwWhite, &ScriptParams::white},
    {KwHorz, &ScriptParams::horz},             {KwVert, &ScriptParams::vert},
    {KwRadius, &ScriptParams::radius},         {KwImageWidth, &ScriptParams::imageWidth},
    {KwImageHeight, &ScriptParams::imageHeight}, {KwOversample, &ScriptParams::oversample},
    {KwSsActive, &ScriptParams::ssActive},     {KwSsDelay, &ScriptParams::ssDelay},
    {KwSsPause, &ScriptParams::ssPause},       {KwSsOrder, &ScriptParams::ssOrder},
    {KwZoom, &ScriptParams::zoom},             {KwZoomAdd, &ScriptParams::zoomAdd},
    {KwPan, &ScriptParams::pan},               {KwCrop, &ScriptParams::crop},
    {KwResize, &ScriptParams::resize},         {KwRedeye, &ScriptParams::redeye},
    {KwFade, &ScriptParams::fade},             {KwReload, &ScriptParams::reload},
};

constexpr Field<COLORREF> kColorFields[] = {
    {KwInnerColor, &ScriptParams::innerColor},
    {KwOuterColor, &ScriptParams::outerColor},
    {KwBacklight, &ScriptParams::backlight},
    {KwShadowColor, &ScriptParams::shadowColor},
};

constexpr Field<char*> kTextFields[] = {
    {KwSource, &ScriptParams::source},       {KwDest, &ScriptParams::dest},
    {KwName, &ScriptParams::name},           {KwTrigger, &ScriptParams::trigger},
    {KwNormalstate, &ScriptParams::normalstate}, {KwOverstate, &ScriptParams::overstate},
    {KwDownstate, &ScriptParams::downstate}, {KwSeldownstate, &ScriptParams::seldownstate},
    {KwText, &ScriptParams::text},           {KwParent, &ScriptParams::parent},
    {KwSize, &ScriptParams::size},           {KwClose, &ScriptParams::close},
    {KwInnerBit, &ScriptParams::innerBit},   {KwInnerXpar, &ScriptParams::innerXpar},
    {KwOuterBit, &ScriptParams::outerBit},   {KwOuterXpar, &ScriptParams::outerXpar},
    {KwGoto, &ScriptParams::gotoLabel},      {KwCall, &ScriptParams::call},
    {KwIn, &ScriptParams::in},               {KwOut, &ScriptParams::out},
    {KwDouble, &ScriptParams::doubleClick},  {KwValid, &ScriptParams::valid},
    {KwInvalid, &ScriptParams::invalid},     {KwPath, &ScriptParams::path},
};

static_assert(std::size(kIntFields) == 60 && std::size(kColorFields) == 4 && std::size(kTextFields) == 24);

void FreeText(char*& text) {
    if (text != kAllocStringNogo) std::free(text);
    text = nullptr;
}

void FreeTexts(ScriptParams& params) {
    for (const auto& f : kTextFields) FreeText(params.*f.member);
}

// Gives the value to the field the keyword names; other ids do nothing.
void StoreValue(ScriptParams& params, std::int32_t id, const std::string& value) {
    for (const auto& f : kIntFields)
        if (f.id == id) {
            params.*f.member = ScriptEvaluate(value.c_str());
            return;
        }
    for (const auto& f : kColorFields)
        if (f.id == id) {
            params.*f.member = ScriptParseColor(value.c_str());
            return;
        }
    for (const auto& f : kTextFields)
        if (f.id == id) {
            FreeText(params.*f.member);
            params.*f.member = AllocString(value.c_str());
            return;
        }
}

}  // namespace

ScriptParams::~ScriptParams() { FreeTexts(*this); }

const char* ScriptScan(const char* text, bool stopAtBlank, bool skipBlanks, bool stopAtLineEnd,
                       bool stopAtEquals, bool skipLineEnds) {
    bool quoted = false;
    for (; *text != 0; ++text) {
        const char c = *text;
        if (!quoted) {
            if (stopAtLineEnd && ScriptIsLineEnd(c)) break;
            if (stopAtBlank && ScriptIsBlank(c)) break;
            if (stopAtEquals && c == '=') break;
        }
        if (skipLineEnds && !ScriptIsLineEnd(c)) break;
        if (skipBlanks && !ScriptIsBlank(c) && !ScriptIsLineEnd(c)) break;
        if (c == '"') quoted = !quoted;
    }
    return text;
}

const char* ScriptLineEnd(const char* text) { return ScriptScan(text, false, false, true, false, false); }

const char* ScriptSkipBlanks(const char* text) { return ScriptScan(text, false, true, true, false, false); }

const char* ScriptNextLine(const char* text) {
    return ScriptScan(ScriptLineEnd(text), false, false, false, false, true);
}

void ScriptResetParams(ScriptParams& params) {
    FreeTexts(params);
    for (const auto& f : kIntFields) params.*f.member = kParamUnset;
    for (const auto& f : kColorFields) params.*f.member = kColorUnset;
}

int ScriptParseParams(const char* text, ScriptParams& params) {
    ScriptResetParams(params);
    const char* pos = text;
    while (*pos != 0 && !ScriptIsLineEnd(*pos)) {
        pos = ScriptSkipBlanks(pos);
        if (*pos == 0 || ScriptIsLineEnd(*pos)) break;
        const char* keyEnd = ScriptScan(pos, true, false, true, true, false);
        if (keyEnd == pos) {  // '=' where a key belongs
            ++pos;
            continue;
        }
        const std::string key(pos, keyEnd);
        pos = ScriptScan(keyEnd, false, true, false, false, false);
        while (*pos == '=') ++pos;
        pos = ScriptSkipBlanks(pos);
        std::string value;
        if (*pos != 0 && !ScriptIsLineEnd(*pos)) {
            const char* valueEnd = ScriptScan(pos, true, false, true, false, false);
            value.assign(pos, valueEnd);
            pos = valueEnd;
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
        }
        StoreValue(params, ScriptFindKeyword(key.c_str()), value);
    }
    return 0;
}

char* AllocString(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy == nullptr) return kAllocStringNogo;
    std::memcpy(copy, text, n);
    return copy;
}
