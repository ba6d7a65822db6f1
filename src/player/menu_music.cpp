#include "player/menu_music.h"

void MenuStopMusic() {}

void MenuStartMusic(ShowHeader*) {}

void MenuResumeMusic(ShowHeader*) {}
