#include "player/menu_music.h"

void MenuStopMusic() {}
