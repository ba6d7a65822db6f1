// The thumbnail area: the "thumbArea" window type that shows a list of
// picture files as a scrolling grid of cells. Each cell's picture (its frame)
// is painted by a script function, handed the file name and, when one is
// available, a reduced copy of the picture. A click or a key selects a cell,
// runs the area's trigger and hands the file to the viewer; a cell can be
// dragged onto another window as a dropped file. The program knows one area,
// the object named "thumbArea". Also the picture rolls: folders of pictures
// found below a root folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base.h"

struct Bitmap;

struct ThumbArea {
    Bitmap* background;
    COLORREF backgroundColor;
    std::int32_t scrollPos;
    std::int32_t scrollLimit;  // 0 or less: no scrolling
    char* size;
    char* normalFn;           // a loaded, unselected cell
    char* selectedFn;         // loaded, selected
    char* missingFn;          // no picture, unselected
    char* missingSelectedFn;  // no picture, selected
    char* trigger;            // run when a cell is chosen
    HWND window;
    std::int32_t cellWidth, cellHeight;
    std::int32_t pictureWidth, pictureHeight;
    std::int32_t horizontal;  // 0: rows, vertical scrolling; else columns, horizontal scrolling
    std::int32_t dragging, dragIndex;
    std::int32_t hBarShown, vBarShown;
    char path[260];           // folder of ready-made thumbnails, relative to each picture's folder
};

struct ThumbEntry {
    std::string name;
    Bitmap* frame = nullptr;    // the cell picture the state function painted
    Bitmap* picture = nullptr;  // the reduced picture
    bool selected = false;
    bool retried = false;
};

// The one list of the program, also walked by the viewer's next and previous.
std::vector<ThumbEntry>& ThumbEntries();

// Registers the type and the class "thm", loads cursor 205 and the packed
// index; -1 when the type or the class cannot be registered.
int ThumbRegister();
// Unregisters the class, empties the list, the pending names and the
// file-data cache.
void ThumbUnregister();
// The record and its child window under the parent, both scroll bars
// hidden; the list is rebuilt from the cache and the pending names. Null on
// failure.
ThumbArea* ThumbCreate(HWND parent);
// Lists the folder's "*.jpg" files (the program folder for an empty text).
void ThumbReadFiles(const char* folder);
// Finds the picture rolls below the string object "rollFolder".
void ThumbScanRolls();
// Builds entry i's cell picture again and repaints its cell (nothing without
// the "thumbArea" object or for an index outside the list).
void ThumbRedrawEntry(std::int32_t index);
// Sets the scroll bars from the layout (null: the "thumbArea" object).
void ThumbUpdateScrollBars(ThumbArea* area);

// The picture rolls and the current one.
std::vector<std::string>& ThumbRolls();
std::int32_t& ThumbRollIndex();

// The layout of cells in a client area of width x height: cell i's
// rectangle, and the cell under a point (-1 for none).
struct ThumbLayout {
    std::int32_t width, height;          // client size
    std::int32_t cellWidth, cellHeight;  // each at least 1
    std::int32_t scroll;
    bool horizontal;
};
RECT ThumbCellRect(const ThumbLayout& layout, std::int32_t index);
std::int32_t ThumbHitTest(const ThumbLayout& layout, std::int32_t count, POINT point);
