#include "player/show_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/extract_media.h"
#include "platform/pack_index.h"
#include "platform/util.h"
#include "player/compose.h"
#include "player/launch_state.h"
#include "player/menu_def.h"
#include "player/show_read.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_masks.h"

ShowHeader* CurrentShow = nullptr;
std::int32_t CurrentShowNumber = 0;
std::int32_t ShowCount = 0;
std::int32_t MenuPage = 0;
std::int32_t MenuPages = 0;
std::int32_t SlideIndex = 0;
std::int32_t PlayerState = 0;
std::int32_t SetLoaded = 0;
std::int32_t SetSettingsRead = 0;
std::int32_t MainWindowWidth = 0;
std::int32_t MainWindowHeight = 0;
std::int32_t MaximizeMain = 0;
std::int32_t SoundInSaver = 0;
char MaskFolder[260 + 1] = {};

namespace {

void ReplaceCurrentShow(std::int32_t n) {
    ShowFree(CurrentShow);
    std::string why;
    CurrentShow = ShowReadFile(n, &why);
    const bool mayBeMissing = n <= 0 && why == ShowMissing;
    if (!CurrentShow && !mayBeMissing)
        std::fprintf(stderr, "kalidor: cannot read the show %s: %s\n", ShowFileName(n).c_str(), why.c_str());
}

void TakeSetSettings(const ShowHeader& show0) {
    SetSettingsRead = 1;
    MainWindowWidth = show0.windowWidth;
    MainWindowHeight = show0.windowHeight;
    MaximizeMain = show0.maximize;
    SoundInSaver = show0.soundInSaver;
    std::memcpy(MaskFolder, show0.maskFolder, sizeof MaskFolder);
    TransSetLeadBand(show0.leadBand);
    TransSetMaskFolder(MaskFolder);
    MenuPage = 0;
    ShowCount = std::int32_t(std::clamp<std::int64_t>(std::int64_t(show0.lastShowNumber) + 1, 0, ShowMaxShows));
    if (show0.noMenu == 0) {
        if (MenuDefinition* menu = MenuRead(100, 100)) {
            MenuPages = ShowMenuPages(ShowCount, menu->itemsPerPage);
            MenuFree(menu);
        }
    }
}

}  // namespace

std::int32_t ShowMenuPages(std::int32_t shows, std::int32_t itemsPerPage) {
    if (itemsPerPage <= 0) return 0;
    return std::int32_t((std::int64_t(itemsPerPage) + shows - 1) / itemsPerPage);
}

int ShowLoadSet() {
    // Without show 0 the set has no shows and no menu pages.
    ShowCount = 0;
    MenuPages = 0;
    SetSettingsRead = 0;
    ReplaceCurrentShow(0);
    if (CurrentShow) {
        if (Launch.configureMode) return -1;
        TakeSetSettings(*CurrentShow);
    }
    for (std::int32_t n = ShowCount - 1; n >= -1; --n) {
        ReplaceCurrentShow(n);
        if (CurrentShow) ShowMarkShowMedia();
    }
    ShowExtractMedia();
    CurrentShowNumber = -1;
    PlayerState = 2;
    SlideIndex = 0;
    SetLoaded = 1;
    return 0;
}

void ShowUnloadSet() {
    ShowFree(CurrentShow);
    CurrentShow = nullptr;
    ShowFreeCachedBackground();
}

void ShowMarkMedia(const char* name) {
    for (PackEntry& entry : PackIndex.entries) {
        if (UtilCompareTextNoCase(entry.name, name, std::int32_t(PackNameBytes)) == 0) {
            entry.flags |= PackExtracted;
            return;
        }
    }
}

void ShowMarkShowMedia() {
    if (!CurrentShow) return;
    // An empty file name is a cue without sound.
    auto mark = [](const SoundCue& cue) {
        if (cue.fileName[0]) ShowMarkMedia(cue.fileName);
    };
    for (std::int32_t i = 0; i < CurrentShow->cueCount; ++i) mark(CurrentShow->cues[i]);
    for (std::int32_t i = 0; i < CurrentShow->slideCount; ++i) mark(CurrentShow->slides[i].sound);
}
