// What the file-data cache needs of the thumbnail area: its 50 ms building
// timer and its list of pending picture names. The thumbnail area fills these
// in; until it does, the timer is never started and no name is pending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/desktop/user.h"

// The thumbnail area's building timer: the procedure it runs (null until the
// thumbnail area sets it) and the id of the running timer (0 when stopped).
extern TIMERPROC ThumbTimerProc;
extern UINT_PTR ThumbTimerId;

// The picture names of the thumbnail area's last "readFiles", first built
// first, and the id of the timer that releases them; the list is valid only
// while that timer runs (id not 0).
struct ThumbPendingList {
    std::vector<std::string> names;
    UINT_PTR releaseTimerId = 0;
};
extern ThumbPendingList ThumbPendingNames;
