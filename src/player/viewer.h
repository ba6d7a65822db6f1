// The "viewer" script window type: shows pictures (zoomed, panned, adjusted,
// saved, copied, printed) and plays shows through transitions. Its record is
// kept as the window property "mini" of its window of class "vwr".
#pragma once

#include <cstdint>

#include "display/devices/display_context.h"
#include "host/base.h"

struct Bitmap;
struct Frame;
struct TransitionRun;

struct ViewerState {
    char name[260];  // name of the shown picture
    HWND hwnd;
    char* doubleFn;   // "double" (stored only)
    char* validFn;    // run when a crop selection becomes valid
    char* invalidFn;  // run when a crop selection is dropped or used
    Bitmap* tile;     // background tile, the viewer's own copy
    Bitmap* loaded;   // the picture as loaded
    Bitmap* current;  // as adjusted (may be loaded)
    Bitmap* display;  // what is drawn (current, or its 8-bit conversion)
    std::int32_t backColour;
    char* sizeText;
    double zoom;
    std::int32_t panX, panY;
    std::int32_t bright, contrast, black, white;
    std::int32_t angle;
    std::int32_t flipX, flipY;
    std::int32_t adjustPending;
    std::int32_t modified;
    std::int32_t fitOnSet;
    std::int32_t ssActive, ssDelay, ssPause, ssOrder;
    std::int32_t mouseMode;  // 0 crop, 1 pan, 2 red-eye
    std::int32_t spare1;
    char savedName[260];  // picture name kept while a show plays
    char slideName[260];  // name of the prepared slide
    std::int32_t listIndex;
    Bitmap* prepared;  // the next slide, composed ahead
    std::int32_t transitionsOn;
    std::int32_t spare2;  // always 0
    std::int32_t running;
    DisplayContext* displayContext;
    Frame* oldFrame;
    Frame* newFrame;
    TransitionRun* run;
    std::int32_t slideClock;
    std::int32_t selection[4];  // left -1: none
    std::int32_t selectionValid;
    std::int32_t fade;    // 0 as the slides say, non-zero only "ssBlend", -1 no transitions
    std::int32_t fitted;  // not read
    std::int32_t curDuration, nextTransId, nextTransMs, followTransId, followTransMs;
    char typedDigits[10];
    std::int32_t digitTick;
    std::int32_t firstSlide;
};

// The viewer that plays a show, or null.
extern ViewerState* SlideshowViewer;
// 1 while the mouse cursor is shown; the tick count of the last counted move.
extern std::int32_t CursorShown;
extern DWORD LastMouseMove;

// Registers the "viewer" type, the class "vwr", the viewer's statements and
// the digit timer; in a preview also the child over the given window. 0, or
// -1 when the class cannot be registered.
int ViewRegister();
void ViewUnregister();

ViewerState* ViewCreate(HWND parent);
// Also frees the display context made for the viewer's transitions.
void ViewDestroy(ViewerState* viewer);
void* ViewGet(void* record, std::int32_t id);
std::int32_t ViewSet(void** record, std::int32_t id, const char* text);

// The picture's rectangle in the client area, zoomed and panned; the client
// rectangle without a picture.
void ViewPictureRect(const ViewerState* viewer, RECT* out);
double ViewClampZoom(double z);
// Sets the zoom (clamped) with the pan offsets scaled along, drops the
// display copy and repaints; the window only when the zoom changed, when
// `onlyWhenChanged`.
void ViewSetZoom(ViewerState* viewer, double z, bool onlyWhenChanged);
// The zoom that fits the picture into the client area (also enlarging).
void ViewFitZoom(ViewerState* viewer);
void ViewResetAdjustments(ViewerState* viewer);
void ViewApplyAdjustments(ViewerState* viewer);
void ViewCommitAdjustments(ViewerState* viewer);
// Frees the display copy and the adjusted picture when they are copies.
void ViewDropDisplay(ViewerState* viewer);

// The picture commands of the statements.
void ViewSavePrompt(ViewerState* viewer, HWND owner);
void ViewSavePromptByName(HWND owner);
void ViewSave(HWND owner, std::int32_t quality);
void ViewCopy();
void ViewPrint();
void ViewStep(std::int32_t n);
void ViewCrop();

// Pictures and transitions.
void ViewSetPicture(ViewerState* viewer, Bitmap* bitmap, const char* name);
std::int32_t ViewStartTransition(ViewerState* viewer);
void ViewStepTransition(ViewerState* viewer);
// The registry entry of the next transition: the cut for a picture `late` ms
// late with less than 50 ms left (unless `allowCut` is false), the
// cross-fade whenever "fade" is or was set, and for a radar wipe with 400 ms
// or less left, else the entry of
// nextTransId (the registry count, a random choice, when none has it).
std::int32_t ViewTransitionEntry(const ViewerState* viewer, std::int32_t late, std::int32_t remaining,
                                 bool allowCut);
void ViewEndTransition(ViewerState* viewer);
// The id of the registry entry that runs, after any choice and fall-back; 0
// when no transition runs.
std::int32_t ViewRunningTransitionId(const ViewerState* viewer);
// The window that all drawing goes to: the preview child, else the viewer.
HWND ViewTargetWindow(const ViewerState* viewer);
// Frees the transition frames.
void ViewFreeFrames(ViewerState* viewer);

// Show playback in the viewer.
// How late the prepared picture is: the time since the slide clock (the tick
// count moved on from slideClock, at most 2^32 - 1 ms) less the due offset
// ssDelay; negative while it is not yet due.
std::int64_t ViewLateness(const ViewerState* viewer);
// Moves the due offset by `ms`, summed in 64 bits and held within 32 bits,
// so a slide or transition of 0x7FFFFFFF ms holds for that long and one of
// -2^31 ms is due at once, neither wrapping the offset round.
void ViewDelayBy(ViewerState* viewer, std::int64_t ms);
void ViewSetSlideshow(ViewerState* viewer, std::int32_t on);
// Plays the show of the typed number (1 to ShowCount one show, ShowCount + 1
// loops all, ShowCount + 2 plays all): the menu music stops and the show
// becomes current. -1 when the number names no show or the show cannot be
// read; nothing has changed then.
std::int32_t ViewSelectShow(ViewerState* viewer);
void ViewSlideshowTimerProc(HWND, UINT, UINT_PTR, DWORD);
void ViewDigitTimerProc(HWND, UINT, UINT_PTR, DWORD);
// Kills the 50 ms show timer when it runs.
void ViewStopShowTimer();
// Shows the menu page in the viewer (nothing when it cannot be built) with
// the zoom fitted.
void ViewShowMenuPage(ViewerState* viewer);

LRESULT ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ViewSaverPreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The viewer record of the script object "viewer"; null when there is none.
ViewerState* ViewTheViewer();
