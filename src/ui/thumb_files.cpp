// The thumbnail area's list of files: reading a folder, the pending names,
// the picture rolls, and the statements "thumbArea", "readFiles", "rolls",
// "nextRoll" and "prevRoll".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/desktop/user.h"
#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/file_list.h"
#include "platform/pack_index.h"
#include "platform/util.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "script/script_values.h"
#include "ui/thumb_internal.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"
#include "ui/ui_window.h"
#include "ui/window_statements.h"

namespace {

constexpr std::int32_t kMaxFiles = 20000;
constexpr std::int32_t kMaxRollCandidates = 100;

// The names of the last reading, first built first, and the timer that
// releases them; the list is valid only while that timer runs.
std::vector<std::string> gPending;
UINT_PTR gReleaseTimer = 0;

std::vector<std::string> List(const std::string& pattern, std::int32_t maximum) {
    std::vector<char*> names(std::size_t(maximum), nullptr);
    std::int32_t count = 0;
    UtilListFiles(pattern.c_str(), names.data(), &count, maximum);
    std::vector<std::string> listed;
    for (std::int32_t i = 0; i < count; ++i) {
        listed.emplace_back(names[std::size_t(i)]);
        std::free(names[std::size_t(i)]);
    }
    return listed;
}

void StopReleaseTimer() {
    if (gReleaseTimer != 0) KillTimer(0, gReleaseTimer);
    gReleaseTimer = 0;
}

void ReleaseTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    StopReleaseTimer();
    gPending.clear();
}

void FreeEntries() {
    for (ThumbEntry& e : ThumbEntries()) {
        UiFreePicture(e.frame);
        UiFreePicture(e.picture);
    }
    ThumbEntries().clear();
}

void RefreshArea() {
    if (ThumbArea* a = ThumbTheArea()) {
        ThumbUpdateScrollBars(a);
        InvalidateRect(a->window, nullptr, FALSE);
    }
}

bool HasPictures(const std::string& folder) { return !List(folder + "*.jpg", 2).empty(); }

void ReadCurrentRoll() {
    const std::int32_t index = ThumbRollIndex();
    if (index >= 0 && index < std::int32_t(ThumbRolls().size())) ThumbReadFiles(ThumbRolls()[std::size_t(index)].c_str());
}

int StatementThumbArea(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    ThumbArea* a = ThumbCreate(p.parent != nullptr ? UiWindowOf(p.parent) : 0);
    if (a == nullptr || !UiReplaceObject(p.name, a->window)) return 0;
    if (ObjCreate("thumbArea", p.name, a) != 0) {
        DestroyWindow(a->window);
        return 0;
    }
    if (p.text != nullptr) ObjSet(p.name, KwText, p.text);
    if (p.size != nullptr) ObjSet(p.name, KwSize, p.size);
    UiApplyPictureFields(p);
    UiApplyButtonFields(p, 4);
    if (!ParamGiven(p.visible)) ObjSet(p.name, KwVisible, "1");
    UiApplySize(p);
    return 0;
}

int StatementReadFiles(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    const std::string folder = ScriptResolvePath(ObjResolveName(p.name));
    if (!folder.empty()) ThumbReadFiles(folder.c_str());
    return 0;
}

int StatementRolls(ScriptParams&, std::string&) {
    ThumbScanRolls();
    ThumbRollIndex() = 0;
    ReadCurrentRoll();
    return 0;
}

int StatementNextRoll(ScriptParams&, std::string&) {
    if (ThumbRollIndex() < std::int32_t(ThumbRolls().size()) - 1) {
        ++ThumbRollIndex();
        ReadCurrentRoll();
    }
    return 0;
}

int StatementPrevRoll(ScriptParams&, std::string&) {
    if (!ThumbRolls().empty() && ThumbRollIndex() > 0) {
        --ThumbRollIndex();
        ReadCurrentRoll();
    }
    return 0;
}

}  // namespace

int ThumbFindPending(const char* name) {
    if (gReleaseTimer == 0) return 0;
    for (std::size_t i = 0; i < gPending.size(); ++i) {
        if (UtilCompareTextNoCase(gPending[i].c_str(), name, INT32_MAX) != 0) continue;
        if (i > 0) {
            std::string found = std::move(gPending[i]);
            gPending.erase(gPending.begin() + std::ptrdiff_t(i));
            gPending.insert(gPending.begin(), std::move(found));
        }
        return 1;
    }
    return 0;
}

void ThumbClearList() {
    ThumbStopBuilding();
    StopReleaseTimer();
    FreeEntries();
    gPending.clear();
}

void ThumbRebuildList() {
    FreeEntries();
    for (std::int32_t i = 0; i < CacheCount(); ++i)
        if (const CacheEntry* c = CacheEntryAt(i)) ThumbEntries().push_back(ThumbEntry{c->name});
    for (std::size_t i = gPending.size(); i-- > 0;) ThumbEntries().push_back(ThumbEntry{gPending[i]});
}

void ThumbReadFiles(const char* folder) {
    const std::string base = folder != nullptr && folder[0] != 0 ? folder : ProgramFolder();
    ThumbClearList();
    while (CacheCount() > 0) CacheRemove(0);
    gPending = List(base + "*.jpg", kMaxFiles);
    for (const std::string& name : gPending) ThumbEntries().push_back(ThumbEntry{name});
    if (!gPending.empty()) gReleaseTimer = SetTimer(0, 0, 50, ReleaseTimerProc);
    RefreshArea();
}

void ThumbScanRolls() {
    const auto* rootText = static_cast<const char*>(ObjGet("rollFolder", KwText));
    if (rootText == nullptr || rootText[0] == 0) return;
    ThumbRolls().clear();
    const std::string root = ScriptResolvePath(rootText);
    const auto* subText = static_cast<const char*>(ObjGet("rollSubFolder", KwText));
    const std::string sub = subText != nullptr ? subText : "";
    for (const std::string& name : List(root + "*.*", kMaxRollCandidates)) {
        if (name.size() <= 3 || name.back() == '.') continue;
        std::vector<std::string> candidates;
        if (!sub.empty()) candidates.push_back(name + "/" + sub + "/");
        candidates.push_back(name + "/");
        for (const std::string& candidate : candidates) {
            if (!HasPictures(candidate)) continue;
            ThumbRolls().push_back(candidate);
            break;
        }
    }
    if (ThumbRolls().empty() && HasPictures(root)) ThumbRolls().push_back(root);
}

int UiRegisterThumbArea() {
    if (ThumbRegister() != 0) return -1;
    ScriptSetStatement(KwThumbArea, StatementThumbArea);
    ScriptSetStatement(KwReadFiles, StatementReadFiles);
    ScriptSetStatement(KwRolls, StatementRolls);
    ScriptSetStatement(KwNextRoll, StatementNextRoll);
    ScriptSetStatement(KwPrevRoll, StatementPrevRoll);
    return 0;
}
