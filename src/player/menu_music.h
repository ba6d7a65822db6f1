// The menu page's music.
#pragma once

// Stops the menu music when it plays; nothing plays until the menu page
// starts its music, so this does nothing yet.
void MenuStopMusic();
