// Windows of other programs that the screen embeds into (a screen-saver
// preview's parent), watched on an X connection of the back end's own: the X
// server tells it when one is destroyed. X errors about such a window, which
// arrive when SDL still draws into one that has just gone, count as news of
// its end instead of ending the process. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace host::sdl {

// Starts watching the X window; false when there is no such window or no X
// display.
bool ForeignWatchStart(std::uint32_t xid);
// The watched windows that went away since the last call; they are no
// longer watched.
std::vector<std::uint32_t> ForeignWatchGone();
// Ends the watch (the end of the main loop).
void ForeignWatchStop();

}  // namespace host::sdl
