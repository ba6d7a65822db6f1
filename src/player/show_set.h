// The show set: show 0's set-wide settings, the number of shows and menu
// pages, the current show, and the sound members copied out of the package
// at start-up.
#pragma once

#include <cstdint>

#include "player/show_file.h"

// Upper bound of ShowCount, so a hostile show 0 cannot keep start-up opening
// show files for hours.
inline constexpr std::int32_t ShowMaxShows = 10000;

extern ShowHeader* CurrentShow;          // the show being played or shown, or null
extern std::int32_t CurrentShowNumber;   // -1 the intro, 0 and up the set's shows
extern std::int32_t ShowCount;           // show 0's lastShowNumber + 1; 0 without show 0
extern std::int32_t MenuPage;            // current menu page
extern std::int32_t MenuPages;           // 0: no menu pages
extern std::int32_t SlideIndex;          // slide position in CurrentShow
extern std::int32_t PlayerState;         // 2 once the set is loaded
extern std::int32_t SetLoaded;           // 1 once the set is loaded
extern std::int32_t SetSettingsRead;     // 1 when show 0 was read and gave the settings below
extern std::int32_t MainWindowWidth;     // show 0's windowWidth
extern std::int32_t MainWindowHeight;    // show 0's windowHeight
extern std::int32_t MaximizeMain;        // show 0's maximize
extern std::int32_t SoundInSaver;        // show 0's soundInSaver
extern char MaskFolder[260 + 1];         // show 0's maskFolder

// Loads the set: show 0's settings (its lead-band flag and mask folder handed
// to the transitions through TransSetLeadBand and TransSetMaskFolder), the
// menu page count, the sound members of every show (copied out of the package); the
// intro becomes the current show. 0, or -1 in configure mode, where only
// show 0 is read. A show file that cannot be read is named on the standard
// error stream with the reason; a missing show 0 or intro is not, since a
// package may go without them.
int ShowLoadSet();
// Frees the current show and the composer's cached background.
void ShowUnloadSet();

// Sets the extracted bit of the first packed entry named `name` (case of A to
// Z ignored); nothing when none matches.
void ShowMarkMedia(const char* name);
// ShowMarkMedia for every soundtrack cue and every slide sound of
// CurrentShow.
void ShowMarkShowMedia();

// The number of menu pages of `shows` shows at `itemsPerPage` (rounded up);
// 0 when a page holds no items.
std::int32_t ShowMenuPages(std::int32_t shows, std::int32_t itemsPerPage);
