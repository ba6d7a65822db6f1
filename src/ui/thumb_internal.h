// What the units of the thumbnail area share among themselves.
#pragma once

#include "ui/thumb_area.h"

// The record of the "thumbArea" object; null when there is none.
ThumbArea* ThumbTheArea();
ThumbLayout ThumbLayoutOf(const ThumbArea* area);
// Runs the trigger, then hands the entry's file to the viewer.
void ThumbChoose(HWND hwnd, std::int32_t index);
void ThumbForwardToViewer(UINT message, WPARAM wParam, LPARAM lParam);
// WM_PAINT of the area.
void ThumbPaint(HWND hwnd, ThumbArea* area);
// Builds entry i's frame through its state function; `repaint` invalidates
// the cell afterwards (painting draws it at once instead).
void ThumbBuild(HWND hwnd, std::int32_t index, bool repaint);
// Empties the list and the pending names, stopping their timers.
void ThumbClearList();
// The list from the file-data cache, then the pending names last first.
void ThumbRebuildList();
// Starts the build timer unless it runs, and stops it.
void ThumbStartBuilding();
void ThumbStopBuilding();
// 1 when the names of the last "readFiles" are still pending (their release
// timer runs) and hold `name` (case ignored), which moves to the front so it
// is built first; else 0.
int ThumbFindPending(const char* name);
// The build timer's procedure: every 50 ms, within 50 ms, pictures found in
// the file-data cache are reduced and frames built for the visible cells.
void ThumbBuildTimerProc(HWND, UINT, UINT_PTR, DWORD);
