// Pictures installed in the viewer and the transitions that bring them in;
// the window procedure of the screen-saver preview child.
#include <algorithm>
#include <climits>

#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_draw.h"
#include "platform/util.h"
#include "player/show_playback.h"
#include "player/viewer.h"
#include "transitions/catalogue/engine_api.h"

namespace {

constexpr std::int32_t kCutId = 1;
constexpr std::int32_t kBlendId = 171;

const EngineApi& Api() { return *EngInitApi(); }

bool IsRadarWipe(std::int32_t id) { return (id >= 126 && id <= 129) || (id >= 14 && id <= 17); }

// Whether a "fade" setting has left only the cross-fade enabled. A run
// started by entry index ignores the enabled flags, so the choice of entry
// keeps to the cross-fade itself, for good once it was set.
bool OnlyCrossFade() {
    const TransitionRegistry* registry = TransRegistry();
    if (registry->count == 0) return false;
    for (std::int32_t i = 0; i < registry->count; ++i)
        if ((registry->entries[i].enabled != 0) != (registry->entries[i].id == kBlendId)) return false;
    return true;
}

// The first registry entry with the id; the registry count (a weighted
// random choice) when none has it.
std::int32_t EntryOf(std::int32_t id) {
    const TransitionRegistry* registry = TransRegistry();
    for (std::int32_t i = 0; i < registry->count; ++i)
        if (registry->entries[i].id == id) return i;
    return registry->count;
}

void OuterSize(HWND hwnd, std::int32_t& w, std::int32_t& h) {
    RECT r;
    GetWindowRect(hwnd, &r);
    w = r.right - r.left;
    h = r.bottom - r.top;
}

// The frames of a new run: the picture shown last kept in place on the
// screen inside the common frame, or a black frame of the picture's size.
void MakeFrames(ViewerState* v) {
    DisplayContext* dc = v->displayContext;
    const std::int32_t nw = v->current->width, nh = v->current->height;
    std::int32_t cw = nw, ch = nh, x2 = 0, y2 = 0;
    if (Frame* shown = v->newFrame) {
        std::int32_t ox1, oy1, ox2, oy2;
        Api().FitSizes(shown->pictureWidth, shown->pictureHeight, nw, nh, &cw, &ch, &ox1, &oy1, &ox2, &oy2);
        std::int32_t x = ((dc->clientWidth - shown->width) >> 1) + shown->pictureLeft - ((dc->clientWidth - cw) >> 1);
        std::int32_t y = ((dc->clientHeight - shown->height) >> 1) + shown->pictureTop - ((dc->clientHeight - ch) >> 1);
        if (x < 0) ++cw, ++x;
        if (y < 0) ++ch, ++y;
        v->oldFrame = Api().ExtendFrameOnDisplay(shown, cw, ch, x, y, dc);
        Api().FreeFrame(shown);
        x2 = (cw - nw) >> 1;
        y2 = (ch - nh) >> 1;
    } else {
        v->oldFrame = Api().NewBlackFrameOnDisplay(nw, nh, dc);
    }
    v->newFrame = Api().BitmapToFrameOnDisplay(v->current, cw, ch, x2, y2, dc);
}

void DrawPlainPicture(ViewerState* v, HDC dc) {
    if (!v->display) {
        v->display = v->current;
        if (v->current && PalScreenBits <= 8 && v->current->bits != 8)
            if (Bitmap* eight = BitConvert(v->current, 8)) v->display = eight;
    }
    if (!v->display) return;
    RECT p;
    ViewPictureRect(v, &p);
    BitDraw(v->display, dc, &p);
}

}  // namespace

std::int32_t ViewTransitionEntry(const ViewerState* v, std::int32_t late, std::int32_t remaining, bool allowCut) {
    if (allowCut && v->slideClock != 0 && late > 0 && remaining < 50) return EntryOf(kCutId);
    if (v->fade != 0 || OnlyCrossFade()) return EntryOf(kBlendId);
    if (remaining <= 400 && IsRadarWipe(v->nextTransId)) return EntryOf(kBlendId);
    return EntryOf(v->nextTransId);
}

void ViewSetPicture(ViewerState* v, Bitmap* bitmap, const char* name) {
    const bool playing = SlideshowViewer == v || v->ssActive;
    if (!playing) ViewResetAdjustments(v);
    ViewDropDisplay(v);
    if (v->current != v->loaded && v->current) BitDestroy(v->current);
    v->current = nullptr;
    if (!playing) {
        if (v->loaded) BitDestroy(v->loaded);
        v->loaded = bitmap;
    }
    v->current = bitmap;
    v->panX = v->panY = 0;
    const HWND target = ViewTargetWindow(v);
    if (v->fitOnSet) {
        std::int32_t ww, wh;
        OuterSize(target, ww, wh);
        if (v->ssActive && bitmap->width != ww && bitmap->height != wh) {
            const std::int32_t w = UtilFitSize(bitmap->width, bitmap->height, ww, wh, 0);
            const std::int32_t h = UtilFitSize(bitmap->width, bitmap->height, ww, wh, 1);
            if (Bitmap* scaled = w > 0 && h > 0 ? BitScale(bitmap, w, h) : nullptr) {
                if (v->loaded != bitmap) BitDestroy(bitmap);
                v->current = scaled;
            }
        } else if (bitmap->width > 0 && bitmap->height > 0 && ww > 0 && wh > 0) {
            const double z = ViewClampZoom(std::min(double(ww) / bitmap->width, double(wh) / bitmap->height));
            v->zoom = z > 1 ? 1 : z;
        }
    } else {
        v->zoom = 1;
    }
    InvalidateRect(target, nullptr, FALSE);
    std::snprintf(v->name, sizeof v->name, "%s", name != nullptr ? name : "");
    if (v->ssPause && v->ssActive) {
        ViewStartTransition(v);
        ViewEndTransition(v);
    }
}

std::int32_t ViewStartTransition(ViewerState* v) {
    if (v->running) ViewEndTransition(v);
    if (!v->current || Api().CanTransition() == 0 || v->fade == -1) {
        v->transitionsOn = 0;
        return 0;
    }
    TransitionRegistry* registry = TransRegistry();
    if (v->fade != 0)
        for (std::int32_t i = 0; i < registry->count; ++i)
            Api().SetEntryEnabled(registry, i, registry->entries[i].id == kBlendId ? 1 : 0);
    const HWND target = ViewTargetWindow(v);
    if (!v->displayContext) {
        v->displayContext = new DisplayContext;
        Api().CreateDisplay(v->displayContext, target, 0);
    }
    MakeFrames(v);
    if (!v->oldFrame || !v->newFrame) {
        // Without frames nothing can run: the picture is painted plainly.
        ViewFreeFrames(v);
        v->transitionsOn = 0;
        return 0;
    }
    v->run = new TransitionRun;
    // In 64 bits: a transition time of either extreme on a due offset of
    // either extreme stays in range; the run's time is held to 32 bits.
    const std::int32_t T = v->nextTransMs;
    const std::int64_t lateness = ViewLateness(v);
    const auto late = std::int32_t(std::clamp<std::int64_t>(lateness, INT32_MIN, INT32_MAX));
    const auto remaining = std::int32_t(std::clamp<std::int64_t>(T - lateness, 0, INT32_MAX));
    v->nextTransMs = remaining;
    ViewDelayBy(v, T);
    const auto targetWord = std::int32_t(target);
    std::int32_t entry = ViewTransitionEntry(v, late, remaining, true);
    if (Api().StartRun(v->run, 0, v->oldFrame, v->newFrame, v->displayContext, targetWord, entry, remaining, 0) != 0) {
        v->nextTransId = kCutId;
        entry = ViewTransitionEntry(v, late, remaining, false);
        if (Api().StartRun(v->run, 0, v->oldFrame, v->newFrame, v->displayContext, targetWord, entry, remaining, 0) !=
            0) {
            // Not even the cut starts: the new frame is shown as it is.
            delete v->run;
            v->run = nullptr;
            Api().FreeFrame(v->oldFrame);
            v->oldFrame = nullptr;
            Api().ShowFrame(v->newFrame, v->displayContext, 1, 1);
            return 1;
        }
    }
    v->running = 1;
    return 1;
}

std::int32_t ViewRunningTransitionId(const ViewerState* v) {
    const TransitionRegistry* registry = TransRegistry();
    if (!v->running || !v->run || v->run->entryIndex < 0 || v->run->entryIndex >= registry->count) return 0;
    return registry->entries[v->run->entryIndex].id;
}

void ViewStepTransition(ViewerState* v) {
    if (v->running && !ShowIsPaused() && Api().IsRunDone(v->run) == 1) ViewEndTransition(v);
}

void ViewEndTransition(ViewerState* v) {
    if (!v->running) return;
    Api().EndRun(v->run);
    if (v->run->showToFrame) Api().ShowFrame(v->newFrame, v->displayContext, 1, 1);
    delete v->run;
    v->run = nullptr;
    if (v->oldFrame) Api().FreeFrame(v->oldFrame);
    v->oldFrame = nullptr;
    v->running = 0;
}

void ViewFreeFrames(ViewerState* v) {
    for (Frame** frame : {&v->oldFrame, &v->newFrame}) {
        if (*frame) Api().FreeFrame(*frame);
        *frame = nullptr;
    }
}

LRESULT ViewSaverPreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            if (SlideshowViewer) ViewDestroy(SlideshowViewer);
            PostQuitMessage(0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(hwnd, &ps);
            if (ViewerState* v = SlideshowViewer; v && v->spare2 == 0) {
                if (v->running) {
                    if (v->displayContext) {
                        Api().ShowFrame(v->newFrame, v->displayContext, 0, 0);
                        v->run->showToFrame = 1;
                    }
                } else if (v->newFrame) {
                    if (v->displayContext) Api().ShowFrame(v->newFrame, v->displayContext, 1, 0);
                } else {
                    DrawPlainPicture(v, dc);
                }
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
