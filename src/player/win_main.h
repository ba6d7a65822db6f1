// The program: start-up in a fixed order, the message loop, shut-down.
#pragma once

#include "host/base.h"

// The program's entry: reads the command line, starts every part, loads the
// show set, runs the script function "init", then the message loop until
// WM_QUIT, and takes everything down again. 0; 1 when start-up ended with
// nothing to show (no show, no intro, no visible script window), which a
// box and a line on the standard error stream tell.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

// The engine interface table and the transition catalogue.
void ShowStartEngine();
// Frees the transition registry.
void ShowStopEngine();
// Sizes the client area of the script object "mainWindow" to the show's
// window size (fitted to the primary screen) and centres it.
void ShowSizeMainWindow();
