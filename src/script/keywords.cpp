#include "script/keywords.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

// Keyword texts in id order.
constexpr const char* kNames[kKeywordCount] = {
    "beep",
    "bitmap",
    "bits",
    "button",
    "crop",
    "rect",
    "oval",
    "text",
    "thumbArea",
    "static",
    "viewer",
    "window",
    "begin",
    "end",
    "width",
    "height",
    "left",
    "top",
    "right",
    "bottom",
    "name",
    "source",
    "dest",
    "trigger",
    "normalstate",
    "overstate",
    "downstate",
    "seldownstate",
    "enabled",
    "ctrl",
    "shift",
    "alt",
    "key",
    "thumbsizex",
    "thumbsizey",
    "maximize",
    "hwnd",
    "parent",
    "visible",
    "show",
    "hide",
    "size",
    "windowwidth",
    "windowheight",
    "windowleft",
    "windowtop",
    "windowright",
    "windowbottom",
    "close",
    "innerColor",
    "innerOpacity",
    "innerBit",
    "innerBitX",
    "innerBitY",
    "innerXpar",
    "innerXparX",
    "innerXparY",
    "outerColor",
    "outerOpacity",
    "outerBit",
    "outerBitX",
    "outerBitY",
    "outerXpar",
    "outerXparX",
    "outerXparY",
    "thickness",
    "textWidth",
    "textHeight",
    "shadow",
    "shadowColor",
    "bold",
    "italic",
    "underline",
    "strike",
    "outline",
    "backlight",
    "emboss",
    "gloss",
    "angle",
    "adjust",
    "bright",
    "contrast",
    "black",
    "white",
    "rotate",
    "flip",
    "string",
    "horz",
    "vert",
    "blur",
    "spread",
    "radius",
    "scale",
    "imageWidth",
    "imageHeight",
    "setViewer",
    "oversample",
    "if",
    "goto",
    "call",
    "in",
    "out",
    "double",
    "ssActive",
    "ssDelay",
    "ssPause",
    "ssOrder",
    "zoom",
    "zoomAdd",
    "pan",
    "valid",
    "invalid",
    "messagebox",
    "net",
    "save",
    "copy",
    "print",
    "exec",
    "resize",
    "viewNext",
    "viewPrev",
    "readFiles",
    "firstRoll",
    "lastRoll",
    "nextRoll",
    "prevRoll",
    "rolls",
    "roll",
    "rollName",
    "path",
    "redeye",
    "fade",
    "title",
    "reload",
};

int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::toupper(static_cast<unsigned char>(*a));
        const int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

struct KeywordTable {
    std::array<Keyword, kKeywordCount> byId;
    std::array<Keyword, kKeywordCount> byName;  // sorted ignoring case

    KeywordTable() {
        for (std::int32_t i = 0; i < kKeywordCount; ++i) byId[i] = Keyword{kNames[i], i};
        byName = byId;
        std::sort(byName.begin(), byName.end(), [](const Keyword& a, const Keyword& b) {
            return CompareNoCase(a.name, b.name) < 0;
        });
    }
};

const KeywordTable& Table() {
    static const KeywordTable table;
    return table;
}

}  // namespace

const Keyword& ScriptKeyword(std::int32_t id) {
    return Table().byId.at(static_cast<std::size_t>(id));
}

std::int32_t ScriptFindKeyword(const char* word) {
    if (word == nullptr) return -1;
    const auto& sorted = Table().byName;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), word, [](const Keyword& k, const char* w) {
        return CompareNoCase(k.name, w) < 0;
    });
    if (it == sorted.end() || CompareNoCase(it->name, word) != 0) return -1;
    return it->id;
}
