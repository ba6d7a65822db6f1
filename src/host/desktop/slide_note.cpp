#include "host/desktop/slide_note.h"

#include <atomic>

namespace host {

namespace {
std::atomic<SlideNoteListener> gListener{nullptr};
}  // namespace

void NoteSlideChange(const SlideNote& note) {
    if (SlideNoteListener listener = gListener.load()) listener(note);
}

void SetSlideNoteListener(SlideNoteListener listener) { gListener = listener; }

}  // namespace host
