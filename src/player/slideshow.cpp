// Show playback in the viewer: slideshow mode on and off, the 50 ms show
// timer that composes each slide ahead and hands it over when it is due,
// the end of a show by play mode, and show selection by typed numbers.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/desktop/run_note.h"
#include "host/desktop/user.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "platform/util.h"
#include "player/compose.h"
#include "player/launch_state.h"
#include "player/menu_def.h"
#include "player/menu_music.h"
#include "player/show_playback.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "player/viewer.h"
#include "script/keywords.h"
#include "script/object_store.h"

namespace {

UINT_PTR gShowTimer = 0;
bool gInTick = false;
bool gFirstStart = true;

void FreeBitmap(Bitmap*& bmp) {
    if (bmp) BitDestroy(bmp);
    bmp = nullptr;
}

DWORD Now() { return GetTickCount(); }

// The client size of the window all drawing goes to.
void TargetArea(const ViewerState* v, std::int32_t& w, std::int32_t& h) {
    RECT r;
    GetClientRect(ViewTargetWindow(v), &r);
    w = r.right - r.left;
    h = r.bottom - r.top;
}

// The show to play next; a show that cannot be read counts as one that
// ended at once, so the next one is tried, each at most once.
enum class EndResult { Stop, NextShow };

bool StartShowNumber(ViewerState* v, std::int32_t mode) {
    ShowFree(CurrentShow);
    CurrentShow = ShowReadFile(CurrentShowNumber);
    if (!CurrentShow) return false;
    ShowStart(v, mode);
    return true;
}

// Shows show 0 on the menu page after a show ended; with show 0's noMenu
// all shows loop from show 0 instead.
void GoToMenu(ViewerState* v) {
    ViewSetSlideshow(v, 0);
    ShowFree(CurrentShow);
    CurrentShow = ShowReadFile(0);
    CurrentShowNumber = 0;
    if (CurrentShow && CurrentShow->noMenu) {
        ViewSetSlideshow(v, 1);
        ShowStart(v, 2);
        return;
    }
    MenuStartMusic(CurrentShow);
    MenuResumeMusic(CurrentShow);
    ViewShowMenuPage(v);
}

// The end of a show: the menu, the next show, show 0 again or the end of
// the program, by play mode. Stop when nothing more is to be composed now.
EndResult EndOfShow(ViewerState* v) {
    const std::int32_t mode = ShowGetPlayMode();
    for (std::int32_t tries = 0; tries <= ShowCount; ++tries) {
        const bool loopSet = CurrentShow && CurrentShow->loopSet;
        CurrentShowNumber += 1;
        if (mode == 0 || (mode == 1 && CurrentShowNumber >= ShowCount)) {
            GoToMenu(v);
            return EndResult::Stop;
        }
        if (CurrentShowNumber >= ShowCount) {
            if (!(Launch.saverMode || loopSet || MenuPages != 0)) {
                PostQuitMessage(0);
                return EndResult::Stop;
            }
            CurrentShowNumber = 0;
        }
        if (StartShowNumber(v, mode)) return EndResult::NextShow;
    }
    // None of the shows can be read.
    PostQuitMessage(0);
    return EndResult::Stop;
}

// Tells the host which slide came in and how (recordings log it): the show
// (-1 the intro), the slide's index (the slide count: the black end
// picture), its picture ("-" for none), the transition the show asked for,
// the one that runs (after the cut for a late picture, a random choice or a
// fall-back; 0 when none runs) and its time after lateness.
void NoteHandOver(const ViewerState* v, std::int32_t asked) {
    const std::string picture = v->slideName;
    host::NoteRun(std::to_string(CurrentShowNumber) + ' ' + std::to_string(SlideIndex - 1) + ' ' +
                  (picture.empty() ? std::string("-") : picture) + ' ' + std::to_string(asked) + ' ' +
                  std::to_string(ViewRunningTransitionId(v)) + ' ' +
                  std::to_string(v->running ? v->nextTransMs : 0));
}

// The prepared picture handed over when it is due. False when the tick
// stops here.
bool HandOver(ViewerState* v, DWORD t0) {
    if (v->running) {
        ViewStepTransition(v);
        if (v->running) return false;
    }
    const bool first = v->firstSlide && v->newFrame != nullptr;
    std::int32_t w, h;
    TargetArea(v, w, h);
    Bitmap* p = v->prepared;
    if (p->width != w && p->height != h && w > 0 && h > 0) {
        const std::int32_t fw = UtilFitSize(p->width, p->height, w, h, 0);
        const std::int32_t fh = UtilFitSize(p->width, p->height, w, h, 1);
        if (Bitmap* scaled = fw > 0 && fh > 0 ? BitScale(p, fw, fh) : nullptr) {
            BitDestroy(p);
            v->prepared = scaled;
        }
    }
    if (v->ssPause) return false;
    if (ViewLateness(v) < 0) return false;
    Bitmap* picture = v->prepared;
    v->prepared = nullptr;
    const std::int32_t asked = v->nextTransId;
    ViewSetPicture(v, picture, v->slideName);
    if (v->transitionsOn) ViewStartTransition(v);
    NoteHandOver(v, asked);
    // When transitions cannot run no frame is ever shown: the first-slide
    // actions then run at the first due picture.
    if (first || (v->firstSlide && !v->transitionsOn)) {
        UpdateWindow(v->hwnd);
        ShowResumeSound(CurrentShow);
        v->firstSlide = 0;
        v->slideClock = std::int32_t(Now());
    }
    return Now() - t0 < 50;
}

// The next slide composed ahead, once the picture is handed over. False when the tick stops.
bool ComposeAhead(ViewerState* v) {
    while (ShowIsAtEnd()) {
        if (v->running) {
            if (v->transitionsOn) ViewStepTransition(v);
            if (v->running) return false;
        }
        if (EndOfShow(v) == EndResult::Stop) return false;
        if (SlideshowViewer != v) return false;
    }
    // A next show started above comes in by its first slide: the title
    // picture its start composed gives way to it.
    FreeBitmap(v->prepared);
    std::snprintf(v->slideName, sizeof v->slideName, "%s", ShowGetSlideName());
    std::int32_t w, h;
    TargetArea(v, w, h);
    v->prepared = ShowRenderSlide(w, h);
    ViewDelayBy(v, v->curDuration);
    v->curDuration = ShowGetSlideDuration();
    v->nextTransId = v->followTransId;
    v->nextTransMs = v->followTransMs;
    v->followTransId = ShowGetSlideTransition();
    v->followTransMs = ShowGetSlideTransitionTime();
    ShowStepSlide(1);
    return v->prepared != nullptr;
}

void Tick() {
    const DWORD t0 = Now();
    ViewerState* v = SlideshowViewer;
    if (!v) return;
    if (!Launch.saverMode && CursorShown && Now() - LastMouseMove >= 500 && GetCapture() == 0) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(v->hwnd, &pt);
        RECT c;
        GetClientRect(v->hwnd, &c);
        if (PtInRect(&c, pt)) {
            ShowCursor(FALSE);
            CursorShown = 0;
            SetCapture(v->hwnd);
        }
    }
    for (int guard = 0; guard < 1000 && SlideshowViewer == v; ++guard) {
        if (v->prepared && !HandOver(v, t0)) return;
        if (PlayerState == 0 || !ComposeAhead(v)) return;
    }
}

}  // namespace

std::int64_t ViewLateness(const ViewerState* v) {
    return std::int64_t(DWORD(Now() - DWORD(v->slideClock))) - v->ssDelay;
}

void ViewDelayBy(ViewerState* v, std::int64_t ms) {
    v->ssDelay = std::int32_t(std::clamp<std::int64_t>(std::int64_t(v->ssDelay) + ms, INT32_MIN, INT32_MAX));
}

void ViewStopShowTimer() {
    if (gShowTimer != 0) KillTimer(0, gShowTimer);
    gShowTimer = 0;
}

void ViewSetSlideshow(ViewerState* v, std::int32_t on) {
    if (!v->current || v->ssActive == (on != 0 ? 1 : 0)) return;
    if (on) {
        if (!Launch.saverMode && CursorShown && GetCapture() == 0) {
            ShowCursor(FALSE);
            CursorShown = 0;
            SetCapture(v->hwnd);
            LastMouseMove = Now() - 501;
        }
        v->ssActive = 1;
        std::snprintf(v->savedName, sizeof v->savedName, "%s", v->name);
        if (!v->ssPause && v->current && v->current->rows)
            std::memset(v->current->rows[0], 0, std::size_t(v->current->stride) * v->current->height);
        SlideshowViewer = v;
        // The first start plays the show that set loading left current (the
        // intro); a screen saver's first show keeps looping all shows.
        if (gFirstStart) {
            gFirstStart = false;
            if (CurrentShow) ShowStart(v, Launch.saverMode ? 2 : 0);
        }
        ViewStopShowTimer();
        gShowTimer = SetTimer(0, 0, 50, ViewSlideshowTimerProc);
        return;
    }
    ShowStopPlayback(CurrentShow);
    if (!Launch.saverMode && !CursorShown) {
        ShowCursor(TRUE);
        CursorShown = 1;
        LastMouseMove = Now();
        ReleaseCapture();
    }
    ViewStopShowTimer();
    ViewEndTransition(v);
    if (ShowIsPaused()) ShowResume(v);
    ViewFreeFrames(v);
    FreeBitmap(v->prepared);
    v->ssActive = 0;
    SlideshowViewer = nullptr;
    if (v->savedName[0] != '\0') {
        char saved[sizeof v->savedName];
        std::memcpy(saved, v->savedName, sizeof saved);
        v->name[0] = '\0';
        ObjSet("viewer", KwBitmap, saved);
    }
}

void ViewSlideshowTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!SetLoaded || gInTick) return;
    gInTick = true;
    Tick();
    gInTick = false;
}

std::int32_t ViewSelectShow(ViewerState* v) {
    const std::int32_t n = std::atoi(v->typedDigits);
    std::int32_t number = 0, mode = 0;
    if (n >= 1 && n <= ShowCount) {
        number = n - 1;
    } else if (n == ShowCount + 1) {
        mode = 2;
    } else if (n == ShowCount + 2) {
        mode = 1;
    } else {
        return -1;
    }
    // The selected show is read before anything is let go: one that cannot
    // be read leaves the current show, the page and its music as they are.
    ShowHeader* selected = ShowReadFile(number);
    if (!selected) return -1;
    MenuStopMusic();
    ShowFree(CurrentShow);
    CurrentShow = selected;
    CurrentShowNumber = number;
    ViewSetSlideshow(v, 1);
    ShowStart(v, mode);
    return 0;
}

void ViewDigitTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!SetLoaded) return;
    ViewerState* v = ViewTheViewer();
    if (!v || v->typedDigits[0] == '\0' || v->digitTick == 0) return;
    if (std::int32_t(Now()) - v->digitTick <= 500) return;
    if (ViewSelectShow(v) == -1) MessageBeep(MB_OK);
    if ((v = ViewTheViewer()) != nullptr) v->typedDigits[0] = '\0';
}

void ViewShowMenuPage(ViewerState* v) {
    if (!CurrentShow) return;
    Bitmap* page = MenuBuildPage(CurrentShow, MenuPage, 800, 600);
    if (!page) return;  // no menu page: the current picture stays
    ViewSetPicture(v, page, "menu");
    SetFocus(v->hwnd);
    ViewFitZoom(v);
}
