// The menu page's music.
#pragma once

struct ShowHeader;

// Stops the menu music when it plays; nothing plays until the menu page
// starts its music, so this does nothing yet.
void MenuStopMusic();
// Starts (paused) and resumes the show's menu music; no menu music plays
// yet, so these do nothing.
void MenuStartMusic(ShowHeader* show);
void MenuResumeMusic(ShowHeader* show);
