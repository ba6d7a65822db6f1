#include "host/desktop/run_note.h"

#include <atomic>

namespace host {

namespace {
std::atomic<RunNoteListener> gListener{nullptr};
}  // namespace

void NoteRun(const std::string& line) {
    if (RunNoteListener listener = gListener.load()) listener(line);
}

void SetRunNoteListener(RunNoteListener listener) { gListener = listener; }

}  // namespace host
