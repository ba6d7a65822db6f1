// Runs a stretch of disk calls with critical-error boxes suppressed
// (SetErrorMode with SEM_FAILCRITICALERRORS) and restores the previous mode.
#pragma once

#include "host/fs/files.h"

class SilentErrors {
public:
    SilentErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~SilentErrors() { SetErrorMode(previous_); }
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    UINT previous_;
};
