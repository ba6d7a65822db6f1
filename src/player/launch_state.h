// The process-wide record of how the program was started: where its data
// and its own file are, its screen-saver modes and the window a preview runs
// in. Filled from the command line before anything else starts; zero means
// an ordinary start.
#pragma once

#include <cstdint>
#include <string>

#include "host/base.h"

struct LaunchState {
    HINSTANCE instance = 0;
    ATOM propertyAtom = 0;           // "mini": the window property of every script window's record
    std::string dataFilePath;        // the data file from the command line; empty when none
    std::string dataDir;             // its folder with the trailing separator; else the program's
    std::string programDir;          // the program file's folder with its trailing separator
    std::string saverArg;            // the screen-saver argument without its closing quote
    std::int32_t saverMode = 0;      // 1 in screen-saver operation
    HWND windowArg = 0;              // the window of "-p", "-c" or "-a"; later the preview child
    std::int32_t configureMode = 0;  // "/c": configure the screen saver, then end
    std::int32_t passwordMode = 0;   // "/a": change the screen-saver password
    HANDLE saverMutex = 0;           // "KalidorScreenSaverMutex", held until the process ends
    HWND splashWindow = 0;           // also the owner of every sound output
    std::int32_t firstIdleDone = 0;  // the first-idle work of the message loop has run
};

extern LaunchState Launch;

// Reads a command line into Launch (every field but the handles and the
// atom); false when the screen-saver mutex already exists, so that a second
// screen-saver instance ends at once.
bool LaunchReadCommandLine(const char* commandLine);
