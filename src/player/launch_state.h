// The process-wide record of how the program was started: its modes and the
// window a preview runs in. Filled at start-up; zero means an ordinary start.
#pragma once

#include <cstdint>

#include "host/base.h"

struct LaunchState {
    std::int32_t configureMode = 0;  // "/c": configure the screen saver, then end
    std::int32_t passwordMode = 0;   // "/a": change the screen-saver password
    HWND windowArg = 0;              // the window a preview or dialog belongs to
};

extern LaunchState Launch;
