// The engine's own small services:
// a whole frame shown centred in a window with the area around it black,
// the test whether transitions can run at all, and the engine's reference
// to the display operations.
#pragma once

#include <cstdint>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"

// The display operations every engine routine draws through.
const DisplayOps* EngDisplayOps();

// Shows the frame centred in the window (draw set; with select too, the
// display is first told the frame's monitors) and paints the client area
// around it black. A null frame does nothing.
void EngShowFrame(Frame* frame, DisplayContext* display, std::int32_t draw, std::int32_t select);
// 1 when the screen has more than 8 bits per pixel and an entry can be chosen.
std::int32_t EngCanTransition();
std::int32_t EngScreenDepth();

// Copies the whole frame into every monitor of a locked list.
void EngCopyFrameLocked(const Frame* frame, DisplayContext* display, const LockList* lockList);
// Paints the window's client area outside the w x h picture at the
// display's viewport origin black; nothing for a windowless display.
void EngPaintBorder(DisplayContext* display, std::int32_t width, std::int32_t height);
// One unlocked entry per piece of the frame.
void SpanFillLockList(LockList* lockList, const Frame* frame);
