// The command transition base: the surface and tile transitions compose their
// steps in up to 16 offscreen buffers of the display (the slots) and draw each
// step as a list of DrawCommands: copy a slot rectangle to the window, fill a
// window rectangle black, create, clear or release a slot, or convert a
// rectangle of a Frame into a slot. The base owns Begin, End, Draw and Finish
// of every command class, runs command lists and blacks out the window around
// a rectangle; a class fills the four hooks of CommandClass.
//
// Draw is pipelined: each call shows the list that the previous call
// prepared, right after the refresh wait, and then asks the class for the
// next one. Draw runs on the animator's timer thread and Finish on the
// user-interface thread, both under the run's mutex, so the list storage they
// share is never used by two threads at once.
//
// Commands and the display's buffer operations return 0 for success; a list
// stops at its first failure.
#pragma once

#include <cstdint>
#include <new>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "host/base.h"
#include "transitions/base/blend_tables.h"
#include "transitions/base/trans_class.h"

inline constexpr int kCmdSlotCount = 16;

enum CmdType : std::int32_t {
    CmdCopy = 0,   // slot source rectangle -> window target rectangle (equal sizes)
    CmdFill = 1,   // window target rectangle filled black
    CmdAlloc = 2,  // slot buffer of width x height, cleared to black
    CmdFree = 3,   // slot buffer released, slot emptied
    CmdFrame = 4,  // Frame source rectangle -> slot, top-left at (target.left, target.top)
    CmdClear = 5,  // slot target rectangle set to black
};

struct DrawCommand {
    std::int32_t type = CmdCopy;
    RECT source{};                     // right and bottom exclusive
    RECT target{};
    COLORREF colour = 0;               // CmdFill
    std::int32_t width = 0, height = 0;  // CmdAlloc
    std::int32_t slot = 0;             // 0 to 15; keeping it there is the builder's duty
    const Frame* frame = nullptr;      // CmdFrame
};

// count consecutive commands in the class's own storage; the base never
// frees it.
struct CommandList {
    std::int32_t count = 0;
    DrawCommand* commands = nullptr;
};

// Per channel (blue 0-255, green 256-511, red 512-767) the 16-bit pixel part
// of an 8-bit value: reduced (v >> (8 - width)) << shift, unreduced v << shift.
struct ChannelTables {
    std::uint32_t reduced[768];
    std::uint32_t unreduced[768];
};

// The record of every command transition. A class derives its own state from
// it; Create makes it zero-filled (TransCmdNew).
struct CommandTransition : Transition {
    std::int32_t width = 0, height = 0;  // the from-frame's (the picture size)
    HMONITOR monitorKey = 0;           // of the from-frame's only piece
    std::int32_t bitsPerPixel = 0;     // 32, 24 or 16; other depths convert nothing
    std::int32_t shifts[3] = {};       // blue, green, red in a 16-bit pixel
    std::int32_t widths[3] = {};       // their bit counts
    Frame* from = nullptr;             // the run's
    Frame* to = nullptr;               // the run's
    std::int32_t pending = 0;          // a prepared list waits to be drawn
    std::int32_t preparedPosition = 0;
    CommandList pendingList;
    std::int32_t slotCount = 0;        // kCmdSlotCount once Begin made the table
    DisplayBuffer** slots = nullptr;   // kCmdSlotCount entries, null for an empty slot
    std::int32_t built = 0;            // Begin called Build; End calls Release only then
    DisplayContext* display = nullptr;
    // Client position of the classes' window coordinates: 0, or for a
    // picture larger than the client the negative offset that centres it
    // as the viewer shows it, cut on both sides.
    std::int32_t shiftX = 0, shiftY = 0;
    TransitionRun* run = nullptr;
    ChannelTables channels{};
    // CpuCaps words 3 (MMX), 4 (AMD with 3DNow) and 6 (Intel with SSE) at Begin.
    std::int32_t mmx = 0, amd3dNow = 0, sse = 0;
    // The plain blend tables of the monitor's layout.
    SpanBlendTables blendTables{};
};

// Slots 12 to 15 of a command class. Slots 4, 5, 7 and 10 are the base's
// (TransCmdBegin, TransCmdEnd, TransCmdDrawSlot, TransCmdFinish), slot 8
// is TransCmdConfigure, slot 9 is null, slot 1 is 1.
struct CommandClass : TransitionClass {
    // The commands that show the position, in the class's storage; what they
    // read must stay unchanged until the next Draw has run them. The result
    // is Draw's (the surface classes return 1).
    std::int32_t (*CommandsAt)(Transition* transition, std::int32_t position, CommandList* list);
    // Draws the position completely at once. It may rebuild its commands in
    // the storage the pending list points at: Finish preserves them.
    std::int32_t (*FinalCommands)(Transition* transition, std::int32_t position);
    // Called once from Begin after every base field is set; fills the
    // descriptor and prepares the slots. 0 ready; non-zero refuses the run.
    std::int32_t (*Build)(Transition* transition);
    // Frees what Build made, every slot it created with CmdFree.
    void (*Release)(Transition* transition);
};

// A zero-filled record of type T (derived from CommandTransition) of the
// class; null when memory runs out. Free with TransCmdDelete<T>.
template <class T>
Transition* TransCmdNew(const CommandClass* cls) {
    T* t = new (std::nothrow) T{};
    if (t) t->cls = cls;
    return t;
}
template <class T>
void TransCmdDelete(Transition* transition) {
    delete static_cast<T*>(transition);
}

// Base operations. Begin refuses (non-zero) a frame of other than one piece,
// a window reaching onto another monitor, or an unknown monitor; otherwise
// it returns Build's result.
std::int32_t TransCmdBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to,
                           DisplayContext* display, TransitionRun* run);
void TransCmdEnd(Transition* transition);
// Draws the pending list, then (unless final) prepares the position.
// Final: the run's result (0 when nothing was pending); else CommandsAt's.
std::int32_t TransCmdDraw(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t timed);
// Redraws the pending position (else the given one) at once for a repaint;
// the pending list stays as it was.
void TransCmdFinish(Transition* transition, std::int32_t position);
// The table slot 7 of a command class (TransCmdDraw without its result).
void TransCmdDrawSlot(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t timed);
// Slot 8: command classes take no run parameters.
void TransCmdConfigure(Transition* transition, const std::int32_t parameters[kRunParams]);

// Runs the list from index 0: 0 when every command succeeded, else the first
// non-zero result (commands already run are not undone).
std::int32_t TransCmdRun(CommandTransition* transition, const CommandList& list);
std::int32_t TransCmdExec(CommandTransition* transition, const DrawCommand& command);
// Frees the buffers of slots 0 to count - 1, each on its own, so that a slot
// with no buffer does not keep the next one from being freed.
void TransCmdFreeSlots(CommandTransition* transition, std::int32_t count);
// Fills black everything of the window's client area outside the rectangle
// (an empty rectangle: the whole client area); nothing without a window.
void TransCmdBlackOut(CommandTransition* transition, LONG left, LONG top, LONG right, LONG bottom);
// When the display has offscreen buffers: CmdAlloc(slot, width, height) and
// CmdFrame of the frame's {0, 0, width, height} to (0, 0), at once; else 1.
std::int32_t TransCmdLoadFrame(CommandTransition* transition, const Frame* frame, std::int32_t width,
                               std::int32_t height, std::int32_t slot);
// The height of the bands in which the surface classes split their copies:
// 16 rows under DirectDraw, the virtual-screen height under GDI.
std::int32_t TransCmdBandHeight(const CommandTransition* transition);

// Builders: each fills one command, leaving the words it does not use as
// they were.
void CmdMakeAlloc(DrawCommand* command, std::int32_t slot, std::int32_t width, std::int32_t height);
void CmdMakeFrame(DrawCommand* command, std::int32_t slot, const Frame* frame, const RECT& target,
                  const RECT& source);
void CmdMakeClear(DrawCommand* command, std::int32_t slot, const RECT& rect);
void CmdMakeCopy(DrawCommand* command, std::int32_t slot, const RECT& windowRect, const RECT& slotRect);
void CmdMakeFill(DrawCommand* command, std::int32_t slot, const RECT& windowRect, const COLORREF* colour);
void CmdMakeFree(DrawCommand* command, std::int32_t slot);

// The commands (0 to 5, written to out) that give the slot-0 rectangle
// [x0, x1) x [y0, y1) the content of the frame drawn at (px, py) with size
// pw x ph, black outside it.
std::int32_t TransCmdStrip(const Frame* frame, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                           std::int32_t px, std::int32_t py, std::int32_t pw, std::int32_t ph, DrawCommand* out);
