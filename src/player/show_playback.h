// Playback of the current show's soundtrack.
#pragma once

struct ShowHeader;

// Stops the show's soundtrack and frees what its playback holds. A show
// whose soundtrack was never started holds nothing, so this does nothing.
void ShowStopPlayback(ShowHeader* show);
