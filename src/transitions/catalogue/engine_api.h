// The engine interface table through which the player reaches runs, frames,
// display contexts and the registry. It sits above every transition family
// because filling it names the catalogue.
#pragma once

#include <cstdint>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "picture/bitmap_frame.h"
#include "transitions/base/registry.h"
#include "transitions/base/run.h"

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
