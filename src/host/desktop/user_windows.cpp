// Window classes, creating and destroying windows, placement, styles,
// rectangles, texts and the default window procedure.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/desktop/foreign_window.h"
#include "host/desktop/frame_metrics.h"
#include "host/kernel/memory.h"
#include "host/desktop/window_state.h"

namespace host {

namespace {

constexpr WORD kFirstClassAtom = 0xC100;

bool SameName(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::toupper(BYTE(x)) == std::toupper(BYTE(y)); });
}

std::shared_ptr<ClassRecord> FindClassLocked(LPCSTR name) {
    DesktopState& d = Desk();
    if (!name) return nullptr;
    for (auto& c : d.classes) {
        if (IsIntName(name) ? c->atom == ATOM(reinterpret_cast<std::uintptr_t>(name)) : SameName(c->name, name))
            return c;
    }
    // The platform's "button" class, for plain windows such as a splash.
    if (!IsIntName(name) && SameName("BUTTON", name)) {
        auto c = std::make_shared<ClassRecord>();
        c->name = "Button";
        c->info.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        c->info.lpfnWndProc = DefWindowProcA;
        c->info.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        c->atom = ATOM(kFirstClassAtom - 1);
        d.classes.push_back(c);
        return c;
    }
    return nullptr;
}

std::vector<HWND>& SiblingListLocked(WindowRecord& w) {
    if (WindowRecord* p = FindWindowLocked(w.parent)) return p->children;
    return Desk().topLevels;
}

bool IsTopmost(HWND h) {
    const WindowRecord* w = FindWindowLocked(h);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// Places the window in its sibling list; top-level windows keep the topmost
// ones above the others.
void RestackLocked(WindowRecord& w, HWND insertAfter) {
    std::vector<HWND>& list = SiblingListLocked(w);
    std::erase(list, w.handle);
    const bool topLevel = FindWindowLocked(w.parent) == nullptr;
    if (topLevel) {
        if (insertAfter == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) w.exStyle &= ~WS_EX_TOPMOST;
    }
    const auto firstPlain = std::size_t(std::find_if(list.begin(), list.end(), [](HWND h) { return !IsTopmost(h); }) - list.begin());
    std::size_t at = 0;
    if (insertAfter == HWND_BOTTOM) {
        at = list.size();
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        at = topLevel && !(w.exStyle & WS_EX_TOPMOST) ? firstPlain : 0;
    } else {
        auto it = std::find(list.begin(), list.end(), insertAfter);
        at = it == list.end() ? 0 : std::size_t(it - list.begin()) + 1;
    }
    if (topLevel) {
        at = (w.exStyle & WS_EX_TOPMOST) ? std::min(at, firstPlain) : std::max(at, firstPlain);
    }
    list.insert(list.begin() + std::ptrdiff_t(std::min(at, list.size())), w.handle);
}

RECT ClientInParentLocked(const WindowRecord& w) {
    RECT c = ClientInWindowLocked(w);
    OffsetRect(&c, w.rect.left, w.rect.top);
    return c;
}

void CollectTreeLocked(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    if (const WindowRecord* w = FindWindowLocked(hwnd))
        for (HWND c : w->children) CollectTreeLocked(c, out);
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

void SendDestroyTree(HWND hwnd) {
    SendInternal(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : ChildrenOf(hwnd)) SendDestroyTree(c);
}

void NcDestroyTree(HWND hwnd) {
    for (HWND c : ChildrenOf(hwnd)) NcDestroyTree(c);
    SendInternal(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(Desk().mutex);
    FreeWindowLocked(hwnd);
}

// The monitor rectangle a maximized top-level window fills, with its frame
// outside; a child window fills its parent's client area.
RECT MaximizedRectLocked(const WindowRecord& w) {
    if (const WindowRecord* p = FindWindowLocked(w.parent)) {
        const RECT c = ClientInWindowLocked(*p);
        return RECT{0, 0, c.right - c.left, c.bottom - c.top};
    }
    const RECT r = WindowScreenRectLocked(w);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    RECT work = Desk().monitors.front()->workRect;
    for (auto& m : Desk().monitors)
        if (PtInRect(&m->rect, centre)) work = m->workRect;
    // The frame lies outside the monitor; a caption stays inside (its frame
    // is the dialog frame).
    DWORD style = w.style & ~(WS_VSCROLL | WS_HSCROLL);
    if ((style & WS_CAPTION) == WS_CAPTION) style &= ~WS_BORDER;
    const FrameInsets in = FrameInsetsFor(style, w.exStyle);
    return RECT{work.left - in.left, work.top - in.top, work.right + in.right, work.bottom + in.bottom};
}

}  // namespace

void FreeWindowLocked(HWND hwnd) {
    DesktopState& d = Desk();
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return;
    TellDestroyedLocked(*w);
    std::erase(SiblingListLocked(*w), hwnd);
    for (HWND c : std::vector<HWND>(w->children)) FreeWindowLocked(c);
    if (!w->foreign) {
        ThreadQueue& q = QueueLocked(w->thread);
        std::erase_if(q.timers, [&](const TimerRecord& t) { return t.hwnd == hwnd; });
        std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
        std::erase_if(q.input, [&](const MSG& m) { return m.hwnd == hwnd; });
        // Senders still waiting for this window get 0.
        std::erase_if(q.sent, [&](const std::shared_ptr<SentMessage>& sent) {
            if (sent->msg.hwnd != hwnd) return false;
            sent->done = true;
            QueueLocked(sent->sender).wake.NotifyAll();
            return true;
        });
    }
    if (w->cls) --w->cls->windowCount;
    if (d.focus == hwnd) d.focus = 0;
    if (d.active == hwnd) d.active = 0;
    if (d.capture == hwnd) d.capture = 0;
    if (d.clipboardOwner == hwnd) d.clipboardOwner = 0;
    d.windows.erase(hwnd);
}

// Creates the record of a window, foreign or the program's, linked into the
// tree but not yet visible. Returns 0 when the parent is missing.
HWND CreateRecordLocked(std::shared_ptr<ClassRecord> cls, DWORD exStyle, DWORD style, RECT rect, HWND parent,
                        HWND owner, bool foreign) {
    DesktopState& d = Desk();
    auto w = std::make_unique<WindowRecord>();
    w->handle = d.nextHandle;
    d.nextHandle += 4;
    w->cls = std::move(cls);
    w->proc = w->cls ? w->cls->info.lpfnWndProc : nullptr;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->rect = rect;
    w->thread = std::this_thread::get_id();
    w->foreign = foreign;
    if (w->cls) ++w->cls->windowCount;
    const HWND hwnd = w->handle;
    WindowRecord& ref = *w;
    d.windows.emplace(hwnd, std::move(w));
    if (parent) {
        // A new child window goes to the bottom of its siblings, a new
        // top-level window to the top.
        FindWindowLocked(parent)->children.push_back(hwnd);
    } else {
        d.topLevels.insert(d.topLevels.begin(), hwnd);
        RestackLocked(ref, HWND_TOP);
    }
    return hwnd;
}

void ResetUserStateLocked() {
    DesktopState& d = Desk();
    for (auto& [hwnd, w] : d.windows) TellDestroyedLocked(*w);
    d.windows.clear();
    d.topLevels.clear();
    d.classes.clear();
    d.queues.clear();
    d.nextTimerId = 1;
    d.focus = d.active = d.capture = 0;
    d.cursorCount = 0;
    d.cursor = 0;
    d.cursorPos = POINT{};
    std::fill(std::begin(d.keys), std::end(d.keys), BYTE(0));
    d.lastClick = ClickRecord{};
    d.atoms.clear();
    d.boxAnswers.clear();
    d.boxes.clear();
    d.openBoxes.clear();
    d.beeps.clear();
    d.saveAnswers.clear();
    d.saveDialogs.clear();
    d.printAnswers.clear();
    d.printDialogs.clear();
    d.dialogError = 0;
    d.clipboardOpen = false;
    d.clipboardOwner = 0;
    d.clipboardEmptiedByOpener = false;
    FreeClipboardForReset();
}

}  // namespace host

using namespace host;

// --- Rectangle helpers ---------------------------------------------------------

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* dest, const RECT* src) {
    if (!dest || !src) return FALSE;
    *dest = *src;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
namespace {
// The platform's 32-bit coordinate sums wrap round; so do these, without
// the overflow.
LONG WrapAdd(LONG a, LONG b) { return LONG(std::uint32_t(a) + std::uint32_t(b)); }
}  // namespace
BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left = WrapAdd(r->left, dx);
    r->right = WrapAdd(r->right, dx);
    r->top = WrapAdd(r->top, dy);
    r->bottom = WrapAdd(r->bottom, dy);
    return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left = WrapAdd(r->left, LONG(0u - std::uint32_t(dx)));
    r->right = WrapAdd(r->right, dx);
    r->top = WrapAdd(r->top, LONG(0u - std::uint32_t(dy)));
    r->bottom = WrapAdd(r->bottom, dy);
    return TRUE;
}
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    if (IsRectEmpty(a)) *dest = IsRectEmpty(b) ? RECT{} : *b;
    else if (IsRectEmpty(b)) *dest = *a;
    else
        *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                     std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(dest);
}

// --- Classes ---------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || IsIntName(wc->lpszClassName) || !*wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    for (auto& c : d.classes)
        if (SameName(c->name, wc->lpszClassName)) return 0;
    auto c = std::make_shared<ClassRecord>();
    c->name = wc->lpszClassName;
    c->info = *wc;
    c->info.lpszClassName = nullptr;
    c->info.lpszMenuName = nullptr;
    WORD atom = kFirstClassAtom;
    while (std::any_of(d.classes.begin(), d.classes.end(), [&](auto& k) { return k->atom == atom; })) ++atom;
    c->atom = atom;
    d.classes.push_back(c);
    return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    auto c = FindClassLocked(className);
    if (!c || c->windowCount > 0) return FALSE;
    std::erase(d.classes, c);
    return TRUE;
}

// --- Creating and destroying ---------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    HWND hwnd = 0;
    {
        DesktopState& d = Desk();
        std::lock_guard lock(d.mutex);
        auto cls = FindClassLocked(className);
        if (!cls) return 0;
        const bool child = (style & WS_CHILD) != 0;
        if (parent && !FindWindowLocked(parent)) return 0;
        if (child && !parent) return 0;
        if (!child) {
            style |= WS_CLIPSIBLINGS;
            if (!(style & WS_POPUP)) style |= WS_CAPTION;
        }
        const RECT primary = d.monitors.front()->rect;
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = child ? 0 : (primary.right - primary.left) * 3 / 4;
            height = child ? 0 : (primary.bottom - primary.top) * 3 / 4;
        }
        const RECT rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // The owner of a top-level window is the top-level window above the
        // one given.
        HWND owner = 0;
        if (!child)
            for (const WindowRecord* o = FindWindowLocked(parent); o; o = FindWindowLocked(o->parent)) owner = o->handle;
        hwnd = CreateRecordLocked(cls, exStyle, style, rect, child ? parent : 0, owner, false);
        WindowRecord* w = FindWindowLocked(hwnd);
        w->instance = instance;
        if (child) w->id = LONG(menu);
        w->placedClient = ClientInParentLocked(*w);
        RefreshClipsLocked();
    }
    CREATESTRUCTA cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = LONG(style & ~WS_VISIBLE);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!SendInternal(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
        NcDestroyTree(hwnd);
        return 0;
    }
    if (SendInternal(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    {
        std::lock_guard lock(Desk().mutex);
        if (WindowRecord* w = FindWindowLocked(hwnd)) w->created = true;
        TellBackEndLocked();
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{};
    {
        std::lock_guard lock(Desk().mutex);
        if (WindowRecord* w = FindWindowLocked(hwnd)) {
            const RECT c = ClientInParentLocked(*w);
            origin = POINT{c.left, c.top};
        }
    }
    SendInternal(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SendInternal(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : 0;
}

namespace host {
namespace {

// DestroyWindow; `hide` is false when the window goes with a parent of
// another program, which takes its children without hiding them first.
BOOL DestroyWindowTree(HWND hwnd, bool hide) {
    bool child = false;
    std::vector<HWND> owned;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || w->foreign) return FALSE;
        if (w->destroying) return TRUE;
        child = FindWindowLocked(w->parent) != nullptr;
        if (w->thread != std::this_thread::get_id() && !child) return FALSE;
        std::vector<HWND> tree;
        CollectTreeLocked(hwnd, tree);
        for (HWND h : tree) FindWindowLocked(h)->destroying = true;
        // Owned windows of this thread go first; those of other threads
        // lose their owner.
        for (HWND h : Desk().topLevels) {
            WindowRecord* o = FindWindowLocked(h);
            if (!o || o->owner != hwnd) continue;
            if (o->thread == std::this_thread::get_id())
                owned.push_back(h);
            else
                o->owner = 0;
        }
    }
    // Only child windows get WM_SHOWWINDOW when they are destroyed.
    if (hide && (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE)) {
        if (child)
            ShowWindow(hwnd, SW_HIDE);
        else
            SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (HWND h : owned) DestroyWindow(h);
    ReleaseFocusAndCaptureFrom(hwnd);
    SendDestroyTree(hwnd);
    NcDestroyTree(hwnd);
    std::lock_guard lock(Desk().mutex);
    RefreshClipsLocked();
    return TRUE;
}

}  // namespace
}  // namespace host

BOOL DestroyWindow(HWND hwnd) { return DestroyWindowTree(hwnd, true); }

BOOL IsWindow(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    return FindWindowLocked(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    return w && IsVisibleChainLocked(*w);
}

BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    for (w = w ? FindWindowLocked(w->parent) : nullptr; w; w = FindWindowLocked(w->parent))
        if (w->handle == parent) return TRUE;
    return FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
    std::vector<HWND> tree;
    {
        std::lock_guard lock(Desk().mutex);
        if (!FindWindowLocked(parent) || !proc) return FALSE;
        CollectTreeLocked(parent, tree);
    }
    // Windows destroyed by an earlier call are skipped.
    for (std::size_t i = 1; i < tree.size(); ++i)
        if (IsWindow(tree[i]) && !proc(tree[i], data)) break;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) {
    std::vector<HWND> tops;
    {
        std::lock_guard lock(Desk().mutex);
        if (!proc) return FALSE;
        tops = Desk().topLevels;
    }
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, data)) break;
    return TRUE;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    // A child's parent; the owner only of a pop-up window.
    if (w->parent) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : 0;
}

BOOL IsZoomed(HWND hwnd) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// --- Placement -------------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    WINDOWPOS wp;
    bool foreign = false;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        foreign = w->foreign;
        if (flags & SWP_NOMOVE) {
            x = w->rect.left;
            y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            width = w->rect.right - w->rect.left;
            height = w->rect.bottom - w->rect.top;
        }
        wp = WINDOWPOS{hwnd, insertAfter, x, y, width, height, flags};
    }
    if (!(flags & SWP_NOSENDCHANGING) && !foreign) SendInternal(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    bool hidden = false, shown = false, topLevel = false;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        const RECT oldScreen = WindowScreenRectLocked(*w);
        const bool wasVisible = IsVisibleChainLocked(*w);
        const RECT oldClient = w->placedClient;
        if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&w->rect, wp.x - w->rect.left, wp.y - w->rect.top);
        if (!(wp.flags & SWP_NOSIZE)) {
            w->rect.right = w->rect.left + std::max(wp.cx, 0);
            w->rect.bottom = w->rect.top + std::max(wp.cy, 0);
        }
        if (!(wp.flags & SWP_NOZORDER)) RestackLocked(*w, wp.hwndInsertAfter);
        if (wp.flags & SWP_SHOWWINDOW) {
            shown = !(w->style & WS_VISIBLE);
            w->style |= WS_VISIBLE;
        }
        if (wp.flags & SWP_HIDEWINDOW) {
            hidden = (w->style & WS_VISIBLE) != 0;
            w->style &= ~WS_VISIBLE;
        }
        const RECT newClient = ClientInParentLocked(*w);
        w->placedClient = newClient;
        if (newClient.left == oldClient.left && newClient.top == oldClient.top) wp.flags |= kSwpNoClientMove;
        if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
            newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
            wp.flags |= kSwpNoClientSize;
        RectSet vacated;
        if (wasVisible) {
            vacated = RectSet(oldScreen);
            if (IsVisibleChainLocked(*w)) vacated = vacated.Subtract(RectSet(WindowScreenRectLocked(*w)));
        }
        RefreshClipsLocked(vacated);
        topLevel = !FindWindowLocked(w->parent);
    }
    if (!foreign) SendInternal(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (hidden) ReleaseFocusAndCaptureFrom(hwnd);
    if (shown && topLevel && !foreign && !(flags & SWP_NOACTIVATE)) ActivateWindow(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, 0, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible = false, child = false;
    DWORD style = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = FindWindowLocked(w->parent) != nullptr;
        style = w->style;
    }
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    switch (command) {
    case SW_HIDE:
        if (!wasVisible) return FALSE;
        SendInternal(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, 0, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return TRUE;
    case SW_SHOWMAXIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
        const bool maximize = command == SW_SHOWMAXIMIZED;
        RECT target{};
        {
            std::lock_guard lock(Desk().mutex);
            WindowRecord* w = FindWindowLocked(hwnd);
            if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->restoreRect = w->rect;
            w->style = (w->style & ~(WS_MAXIMIZE | WS_MINIMIZE)) | (maximize ? WS_MAXIMIZE : WS_MINIMIZE);
            target = maximize ? MaximizedRectLocked(*w) : RECT{-32000, -32000, -31840, -31976};
        }
        if (!wasVisible) SendInternal(hwnd, WM_SHOWWINDOW, TRUE, 0);
        const UINT activate = maximize || command == SW_SHOWMINIMIZED ? 0u : SWP_NOACTIVATE;
        SetWindowPos(hwnd, 0, target.left, target.top, target.right - target.left, target.bottom - target.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | activate);
        return wasVisible;
    }
    default: {
        const bool restore = (command == SW_RESTORE || command == SW_SHOWNORMAL) &&
                             (style & (WS_MAXIMIZE | WS_MINIMIZE));
        if (!wasVisible) SendInternal(hwnd, WM_SHOWWINDOW, TRUE, 0);
        const UINT activate = command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || child ? SWP_NOACTIVATE : 0u;
        if (restore) {
            RECT r{};
            {
                std::lock_guard lock(Desk().mutex);
                WindowRecord* w = FindWindowLocked(hwnd);
                w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
                r = w->restoreRect;
            }
            SetWindowPos(hwnd, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | activate);
        } else if (!wasVisible) {
            SetWindowPos(hwnd, 0, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | activate);
        } else if (!activate && !child) {
            ActivateWindow(hwnd);
        }
        return wasVisible;
    }
    }
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
    ActivateWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(Desk().mutex);
    return Desk().active;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

// --- Window data ---------------------------------------------------------------------

LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    case GWL_HINSTANCE: return LONG_PTR(w->instance);
    case GWL_HWNDPARENT: return LONG_PTR(w->parent ? w->parent : w->owner);
    case GWL_WNDPROC: return LONG_PTR(reinterpret_cast<std::intptr_t>(w->proc));
    default: return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (index == GWL_WNDPROC) return 0;  // a procedure does not fit in 32 bits
    return LONG(SetWindowLongPtrA(hwnd, index, LONG_PTR(value)));
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        struct {
            DWORD styleOld, styleNew;
        } change{};
        {
            std::lock_guard lock(Desk().mutex);
            const WindowRecord* w = FindWindowLocked(hwnd);
            if (!w) return 0;
            change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
        }
        change.styleNew = DWORD(value);
        SendInternal(hwnd, WM_STYLECHANGING, WPARAM(index), LPARAM(&change));
        {
            std::lock_guard lock(Desk().mutex);
            WindowRecord* w = FindWindowLocked(hwnd);
            if (!w) return 0;
            (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
            RefreshClipsLocked();
        }
        SendInternal(hwnd, WM_STYLECHANGED, WPARAM(index), LPARAM(&change));
        return LONG_PTR(LONG(change.styleOld));
    }
    std::lock_guard lock(Desk().mutex);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWL_ID: old = w->id; w->id = LONG(value); break;
    case GWL_USERDATA: old = w->userData; w->userData = value; break;
    case GWL_WNDPROC:
        old = LONG_PTR(reinterpret_cast<std::intptr_t>(w->proc));
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    default: return 0;
    }
    return old;
}

// --- Rectangles and points ---------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w || !rect) return FALSE;
    const RECT c = ClientInWindowLocked(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    return rect && WindowScreenRect(hwnd, true, rect);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    RECT c{};
    if (!point || !WindowScreenRect(hwnd, false, &c)) return FALSE;
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    RECT c{};
    if (!point || !WindowScreenRect(hwnd, false, &c)) return FALSE;
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    std::lock_guard lock(Desk().mutex);
    return WindowFromPointLocked(point);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect) return FALSE;
    const FrameInsets in = FrameInsetsFor(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

// --- Texts -------------------------------------------------------------------------------

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    return int(SendInternal(hwnd, WM_GETTEXT, WPARAM(size), LPARAM(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(SendInternal(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) return FALSE;
    return SendInternal(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : "")) ? TRUE : FALSE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w || !w->cls || !buffer || size <= 0) return 0;
    const int n = std::min<int>(int(w->cls->name.size()), size - 1);
    std::memcpy(buffer, w->cls->name.data(), std::size_t(n));
    buffer[n] = 0;
    return n;
}

// --- Default window procedure ---------------------------------------------------------------

namespace {

LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    HWND parent = 0;
    HCURSOR classCursor = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (const WindowRecord* p = FindWindowLocked(w->parent); p && !p->foreign) parent = p->handle;
        if (w->cls) classCursor = w->cls->info.hCursor;
    }
    if (parent && SendInternal(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    if (LOWORD(std::uintptr_t(lParam)) == HTCLIENT && classCursor) {
        SetCursor(classCursor);
        return TRUE;
    }
    return FALSE;
}

LRESULT DefaultWindowPosChanged(HWND hwnd, const WINDOWPOS* wp) {
    RECT client{};
    DWORD style = 0;
    {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        client = ClientInParentLocked(*w);
        style = w->style;
    }
    if (!(wp->flags & kSwpNoClientMove)) SendInternal(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    if (!(wp->flags & kSwpNoClientSize)) {
        const WPARAM kind = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendInternal(hwnd, WM_SIZE, kind, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
    return 0;
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        std::lock_guard lock(Desk().mutex);
        if (WindowRecord* w = FindWindowLocked(hwnd); w && cs && cs->lpszName && !IsIntName(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // A file-drop block belongs to the receiver, whose default handling frees it.
    case WM_DROPFILES: GlobalFree(HGLOBAL(wParam)); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = 0;
        void (*fill)(HDC, const RECT&, HBRUSH) = nullptr;
        {
            std::lock_guard lock(Desk().mutex);
            const WindowRecord* w = FindWindowLocked(hwnd);
            if (w && w->cls) brush = w->cls->info.hbrBackground;
            fill = Desk().hooks.fillRect;
        }
        if (!brush || !fill || !wParam) return 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        fill(HDC(wParam), client, brush);
        return 1;
    }
    case WM_SETTEXT: {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        TellBackEndLocked();
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        auto* out = reinterpret_cast<char*>(lParam);
        if (!w || !out || wParam == 0) return 0;
        const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: return DefaultWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_SETCURSOR: return DefaultSetCursor(hwnd, wParam, lParam);
    case WM_MOUSEWHEEL: {
        HWND parent = 0;
        {
            std::lock_guard lock(Desk().mutex);
            const WindowRecord* w = FindWindowLocked(hwnd);
            if (w && FindWindowLocked(w->parent) && !FindWindowLocked(w->parent)->foreign) parent = w->parent;
        }
        return parent ? SendInternal(parent, message, wParam, lParam) : 0;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendInternal(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: return 1;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        ClickScrollBar(hwnd, int(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_NCHITTEST: {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(hwnd);
        return w ? HitTestLocked(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) : HTNOWHERE;
    }
    default: return 0;
    }
}

namespace host {

HWND CreateForeignWindow(const RECT& rect, bool visible) {
    HWND hwnd = 0;
    {
        std::lock_guard lock(Desk().mutex);
        hwnd = CreateRecordLocked(nullptr, 0, WS_POPUP | WS_CLIPSIBLINGS, rect, 0, 0, true);
        if (visible) FindWindowLocked(hwnd)->style |= WS_VISIBLE;
        RefreshClipsLocked();
    }
    return hwnd;
}

bool DestroyForeignWindow(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard lock(Desk().mutex);
        WindowRecord* w = FindWindowLocked(hwnd);
        if (!w || !w->foreign) return false;
        children = w->children;
    }
    for (HWND c : children) DestroyWindowTree(c, false);
    std::lock_guard lock(Desk().mutex);
    RectSet vacated;
    if (WindowRecord* w = FindWindowLocked(hwnd)) {
        if (IsVisibleChainLocked(*w)) vacated = RectSet(WindowScreenRectLocked(*w));
        FreeWindowLocked(hwnd);
    }
    RefreshClipsLocked(vacated);
    return true;
}

}  // namespace host
