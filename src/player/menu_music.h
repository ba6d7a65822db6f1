// The menu page's music: show 0's menuMusic file played in a loop through
// its own output, refilled by a 20 ms multimedia timer. One menu music
// plays at a time; its state is kept here.
#pragma once

#include "host/base.h"

struct ShowHeader;

// Opens the show's menuMusic (adapted to 44,100 Hz stereo when it is not),
// primes a fresh output with it and arms the refill timer. Nothing when the
// soundtrack is not allowed, the name is empty or no sound type reads the
// file: then no output and no timer. A music already playing is stopped
// first.
void MenuStartMusic(ShowHeader* show);
// Starts the output of the show's music when the output may sound (never in
// a preview window).
void MenuResumeMusic(ShowHeader* show);
// Stops the menu music, whichever show's it is: the timer killed, the
// output and the music freed. Never while a refill runs.
void MenuStopMusic();
// MenuStopMusic when the playing music is the show's.
void MenuStopMusic(ShowHeader* show);
// Refills the output (on the timer thread); at the end of the file the
// music starts again from its beginning on a fresh output, what the old one
// still held being dropped.
void MenuPumpMusic(ShowHeader* show);
void MenuMusicTimerProc(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// Whether a timer, an output and a music exist (for tests and diagnostics).
bool MenuMusicTimerOn();
bool MenuMusicHasOutput();
