// Test controls of USER: scripted answers of message boxes and common
// dialogs with the record of what was asked, the beeps and the clipboard's
// bytes. Input goes through host/desktop/input.h; windows that belong to
// another program through host/desktop/foreign_window.h.
#pragma once

#include <string>
#include <vector>

#include "host/base.h"

namespace host {

// What MessageBoxA was asked.
struct MessageBoxRecord {
    HWND owner = 0;
    std::string text;
    std::string caption;
    UINT type = 0;
};
// The next message box answers `answer` after staying open for `openMs`
// host milliseconds, dispatching the thread's messages and timers meanwhile.
// Answers are used in order; without one a box answers its default button
// at once.
void ScriptMessageBoxAnswer(int answer, DWORD openMs = 0);
std::vector<MessageBoxRecord> RecordedMessageBoxes();
// The types given to MessageBeep, in order.
std::vector<UINT> RecordedBeeps();

// What GetSaveFileNameA was asked.
struct SaveDialogRecord {
    HWND owner = 0;
    std::vector<std::string> filter;  // description, pattern, description, ...
    std::string initialFile;
    DWORD maxFile = 0;
    DWORD flags = 0;
};
// The next save dialog confirms `path`, or is cancelled when `confirm` is
// false. Without a scripted answer the back end shows the dialog (the SDL
// one through a dialog program); a back end without one cancels it, with a
// line on stderr.
void ScriptSaveDialog(bool confirm, const std::string& path = {});
std::vector<SaveDialogRecord> RecordedSaveDialogs();

struct PrintDialogRecord {
    HWND owner = 0;
    DWORD flags = 0;
    WORD fromPage = 0, toPage = 0, minPage = 0, maxPage = 0;
};
// The next print dialog is confirmed or cancelled; without a scripted answer
// it is cancelled.
void ScriptPrintDialog(bool confirm);
std::vector<PrintDialogRecord> RecordedPrintDialogs();

// The bytes of a clipboard format; empty when the clipboard does not hold it.
std::vector<BYTE> ClipboardBytes(UINT format);

}  // namespace host
