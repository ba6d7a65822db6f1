#include "player/show_playback.h"

void ShowStopPlayback(ShowHeader*) {}
