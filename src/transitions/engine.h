// The engine interface table through which the player reaches runs, frames,
// display contexts and the registry, and the engine's own small services:
// a whole frame shown centred in a window with the area around it black,
// the test whether transitions can run at all, and the engine's reference
// to the display operations.
#pragma once

#include <cstdint>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "picture/bitmap_frame.h"
#include "transitions/registry.h"
#include "transitions/run.h"

struct EngineApi {
    std::int32_t (*StartRun)(TransitionRun*, std::int32_t, Frame*, Frame*, DisplayContext*, std::int32_t,
                             std::int32_t, std::int32_t, std::int32_t);
    std::int32_t (*StartRunUntimed)(TransitionRun*, std::int32_t, Frame*, Frame*, DisplayContext*, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t);
    void (*EndRun)(TransitionRun*);
    void (*StepRun)(TransitionRun*);
    std::int32_t (*IsRunDone)(const TransitionRun*);
    Frame* (*NewFrame)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    Frame* (*BitmapToFrame)(const Bitmap*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            const std::int32_t*);
    void (*FreeFrame)(Frame*);
    void (*FitSizes)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t*, std::int32_t*,
                     std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*);
    Frame* (*ExtendFrame)(const Frame*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    Frame* (*NewBlackFrame)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::int32_t*);
    std::int32_t (*CreateDisplay)(DisplayContext*, HWND, std::int32_t);
    void (*ApiSpare1)();
    void (*ApiSpare2)();
    std::int32_t (*ControlDisplay)(DisplayContext*, std::int32_t, std::int32_t);
    void (*DestroyDisplay)(DisplayContext*);
    std::int32_t (*IsEntryEnabled)(const TransitionRegistry*, std::int32_t);
    std::int32_t (*GetFamilyState)(const TransitionRegistry*, std::int32_t);
    void (*SetEntryEnabled)(TransitionRegistry*, std::int32_t, std::int32_t);
    void (*SetFamilyEnabled)(TransitionRegistry*, std::int32_t, std::int32_t);
    void (*ShowFrame)(Frame*, DisplayContext*, std::int32_t, std::int32_t);
    std::int32_t (*FinishRun)(TransitionRun*);
    void (*BuildCatalogue)();
    std::int32_t (*CanTransition)();
    std::int32_t (*GetScreenDepth)();
    void (*ResetPriorities)(TransitionRegistry*);
    const char* (*GetEntryName)(const TransitionRegistry*, std::int32_t);
    void (*FreeRegistry)(TransitionRegistry*);
    Transition* (*CreateEntry)(TransitionRegistry*, std::int32_t);
    void (*DescribeTransition)(Transition*, std::int32_t*);
    Frame* (*ExtendFrameOnDisplay)(const Frame*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   DisplayContext*);
    Frame* (*NewBlackFrameOnDisplay)(std::int32_t, std::int32_t, DisplayContext*);
    Frame* (*BitmapToFrameOnDisplay)(const Bitmap*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     DisplayContext*);
};

// Fills the table (once) and returns it.
const EngineApi* EngInitApi();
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
