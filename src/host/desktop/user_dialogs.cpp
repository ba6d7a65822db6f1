// Message boxes, beeps, the common dialogs (shown by the back end, or with
// scripted answers), and the clipboard held in memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "host/desktop/window_state.h"
#include "host/kernel/memory.h"

using namespace host;

namespace {

int DefaultButton(UINT type) {
    static const std::vector<int> kButtons[] = {
        {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
    };
    const UINT kind = type & 0xF;
    const std::vector<int>& buttons = kind < 6 ? kButtons[kind] : kButtons[0];
    const std::size_t index = std::min<std::size_t>((type >> 8) & 3, buttons.size() - 1);
    return buttons[index];
}

std::vector<std::string> SplitFilter(LPCSTR filter) {
    std::vector<std::string> parts;
    if (!filter) return parts;
    for (const char* p = filter; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
    return parts;
}

void FreeClipboardLocked() {
    for (auto& [format, handle] : Desk().clipboard) GlobalFree(handle);
    Desk().clipboard.clear();
}

bool OpenedByCaller() {
    const DesktopState& d = Desk();
    return d.clipboardOpen && d.clipboardThread == std::this_thread::get_id();
}

// Marks a message box open on the calling thread for its lifetime: the box
// takes the thread's keyboard input, and its owner's top-level window takes
// no mouse input (it is disabled while the box is open).
class OpenBoxScope {
public:
    explicit OpenBoxScope(HWND owner) {
        std::lock_guard lock(Desk().mutex);
        const WindowRecord* w = FindWindowLocked(owner);
        box_ = DesktopState::OpenBox{std::this_thread::get_id(), w && !w->foreign ? TopLevelOfLocked(owner) : 0};
        Desk().openBoxes.push_back(box_);
    }
    ~OpenBoxScope() {
        std::lock_guard lock(Desk().mutex);
        auto& boxes = Desk().openBoxes;
        const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const DesktopState::OpenBox& b) {
            return b.thread == box_.thread && b.ownerTop == box_.ownerTop;
        });
        if (it != boxes.end()) boxes.erase(it);
    }
    OpenBoxScope(const OpenBoxScope&) = delete;
    OpenBoxScope& operator=(const OpenBoxScope&) = delete;

private:
    DesktopState::OpenBox box_;
};

// Runs `show` (a box or dialog waiting for the user) on a thread of its own
// while this thread goes on dispatching until it returns; `early` when a
// WM_QUIT ended the loop first, leaving the box to close by itself.
template <typename Result>
Result ShownOnOwnThread(std::function<Result()> show, Result early) {
    struct Shown {
        bool closed = false;
        Result result{};
    };
    auto shown = std::make_shared<Shown>();
    const std::thread::id caller = std::this_thread::get_id();
    std::thread([shown, show = std::move(show), caller] {
        Result result = show();
        {
            std::lock_guard lock(Desk().mutex);
            shown->result = std::move(result);
            shown->closed = true;
        }
        WakeThread(caller);
    }).detach();
    RunModal(kNoDeadline, [&] { return shown->closed; });
    std::lock_guard lock(Desk().mutex);
    return shown->closed ? shown->result : early;
}

// Copies a confirmed path into the caller's buffer with its name and
// extension offsets. When it does not fit: FALSE with FNERR_BUFFERTOOSMALL,
// and the buffer's first two bytes hold the size it needs (terminating NUL
// included). The extension offset is that of the terminating NUL when the
// name has no '.', and 0 when the name ends with one.
BOOL HandBackPath(OPENFILENAMEA* ofn, const std::string& path) {
    const std::size_t needed = path.size() + 1;
    if (needed > ofn->nMaxFile) {
        if (ofn->nMaxFile >= sizeof(WORD)) {
            const WORD size = WORD(std::min<std::size_t>(needed, 0xFFFF));
            ofn->lpstrFile[0] = char(size & 0xFF);
            ofn->lpstrFile[1] = char(size >> 8);
        }
        std::lock_guard lock(Desk().mutex);
        Desk().dialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), needed);
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    ofn->nFileOffset = WORD(nameAt);
    if (dot == std::string::npos || dot < nameAt)
        ofn->nFileExtension = WORD(path.size());
    else
        ofn->nFileExtension = WORD(dot + 1 == path.size() ? 0 : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        const std::string title = path.substr(nameAt);
        const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    BoxAnswer answer{DefaultButton(type), 0};
    const MessageBoxRecord record{owner, text ? text : "", caption ? caption : "Error", type};
    int (*presenter)(HWND, const std::string&, const std::string&, UINT) = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        DesktopState& d = Desk();
        d.boxes.push_back(record);
        if (!d.boxAnswers.empty()) {
            answer = d.boxAnswers.front();
            d.boxAnswers.pop_front();
        } else {
            presenter = d.backEnd ? d.backEnd->messageBox : nullptr;
        }
    }
    const OpenBoxScope open(owner);
    if (!presenter) {
        RunModalUntil(ClockNowNs() + ClockNs(answer.openMs) * kNsPerMs);
        return answer.answer;
    }
    return ShownOnOwnThread<int>(
        [presenter, record] { return presenter(record.owner, record.text, record.caption, record.type); },
        answer.answer);
}

BOOL MessageBeep(UINT type) {
    std::lock_guard lock(Desk().mutex);
    Desk().beeps.push_back(type);
    return TRUE;
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    SaveDialogRequest request{SplitFilter(ofn->lpstrFilter),
                              std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)),
                              ofn->lpstrTitle ? ofn->lpstrTitle : "Save As", ofn->Flags};
    SaveAnswer answer;
    bool (*presenter)(const SaveDialogRequest&, std::string&) = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        DesktopState& d = Desk();
        d.dialogError = 0;
        d.saveDialogs.push_back(
            SaveDialogRecord{ofn->hwndOwner, request.filter, request.initialFile, ofn->nMaxFile, ofn->Flags});
        if (!d.saveAnswers.empty()) {
            answer = d.saveAnswers.front();
            d.saveAnswers.pop_front();
        } else {
            presenter = d.backEnd ? d.backEnd->saveDialog : nullptr;
            if (!presenter) {
                std::fprintf(stderr, "kalidor: no display to show the save dialog on; the save is cancelled\n");
                return FALSE;
            }
        }
    }
    if (presenter) {
        const OpenBoxScope open(ofn->hwndOwner);
        answer = ShownOnOwnThread<SaveAnswer>(
            [presenter, request] {
                SaveAnswer chosen;
                chosen.confirm = presenter(request, chosen.path);
                return chosen;
            },
            SaveAnswer{});
    }
    return answer.confirm ? HandBackPath(ofn, answer.path) : FALSE;
}

BOOL PrintDlgA(PRINTDLGA* pd) {
    if (!pd) return FALSE;
    HDC (*createDc)() = nullptr;
    {
        std::lock_guard lock(Desk().mutex);
        DesktopState& d = Desk();
        d.dialogError = 0;
        d.printDialogs.push_back(
            PrintDialogRecord{pd->hwndOwner, pd->Flags, pd->nFromPage, pd->nToPage, pd->nMinPage, pd->nMaxPage});
        if (d.printAnswers.empty()) return FALSE;
        const bool confirm = d.printAnswers.front();
        d.printAnswers.pop_front();
        if (!confirm) return FALSE;
        createDc = d.hooks.createPrinterDc;
    }
    if (pd->Flags & PD_RETURNDC) {
        pd->hDC = createDc ? createDc() : 0;
        if (!pd->hDC) {
            std::lock_guard lock(Desk().mutex);
            Desk().dialogError = PDERR_NODEFAULTPRN;
            return FALSE;
        }
    }
    return TRUE;
}

DWORD CommDlgExtendedError() {
    std::lock_guard lock(Desk().mutex);
    return Desk().dialogError;
}

// --- Clipboard -------------------------------------------------------------------

BOOL OpenClipboard(HWND owner) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    if (d.clipboardOpen && d.clipboardThread != std::this_thread::get_id()) return FALSE;
    d.clipboardOpen = true;
    d.clipboardThread = std::this_thread::get_id();
    d.clipboardOwner = owner;
    d.clipboardEmptiedByOpener = false;
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard lock(Desk().mutex);
    if (!OpenedByCaller()) return FALSE;
    Desk().clipboardOpen = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard lock(Desk().mutex);
    if (!OpenedByCaller()) return FALSE;
    FreeClipboardLocked();
    Desk().clipboardEmptiedByOpener = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard lock(Desk().mutex);
    DesktopState& d = Desk();
    if (!OpenedByCaller() || !d.clipboardEmptiedByOpener || !data) return 0;
    auto [it, added] = d.clipboard.try_emplace(format, data);
    if (!added && it->second != data) {
        GlobalFree(it->second);
        it->second = data;
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard lock(Desk().mutex);
    if (!OpenedByCaller()) return 0;
    auto it = Desk().clipboard.find(format);
    return it == Desk().clipboard.end() ? 0 : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::lock_guard lock(Desk().mutex);
    return Desk().clipboard.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
    std::lock_guard lock(Desk().mutex);
    return Desk().clipboardOwner;
}

// --- Test controls ----------------------------------------------------------------------

namespace host {

void ScriptMessageBoxAnswer(int answer, DWORD openMs) {
    std::lock_guard lock(Desk().mutex);
    Desk().boxAnswers.push_back(BoxAnswer{answer, openMs});
}

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
    std::lock_guard lock(Desk().mutex);
    return Desk().boxes;
}

std::vector<UINT> RecordedBeeps() {
    std::lock_guard lock(Desk().mutex);
    return Desk().beeps;
}

void ScriptSaveDialog(bool confirm, const std::string& path) {
    std::lock_guard lock(Desk().mutex);
    Desk().saveAnswers.push_back(SaveAnswer{confirm, path});
}

std::vector<SaveDialogRecord> RecordedSaveDialogs() {
    std::lock_guard lock(Desk().mutex);
    return Desk().saveDialogs;
}

void ScriptPrintDialog(bool confirm) {
    std::lock_guard lock(Desk().mutex);
    Desk().printAnswers.push_back(confirm);
}

std::vector<PrintDialogRecord> RecordedPrintDialogs() {
    std::lock_guard lock(Desk().mutex);
    return Desk().printDialogs;
}

std::vector<BYTE> ClipboardBytes(UINT format) {
    HANDLE handle = 0;
    {
        std::lock_guard lock(Desk().mutex);
        auto it = Desk().clipboard.find(format);
        if (it == Desk().clipboard.end()) return {};
        handle = it->second;
    }
    const SIZE_T size = GlobalSize(handle);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(handle));
    if (!bytes) return {};
    std::vector<BYTE> out(bytes, bytes + size);
    GlobalUnlock(handle);
    return out;
}

void FreeClipboardForReset() { FreeClipboardLocked(); }

}  // namespace host
