// A note the player gives the host each time a slide is installed in the
// viewer, for recordings of a run (host/headless/recording.h). Without a
// listener it does nothing.
#pragma once

#include <string>

namespace host {

struct SlideNote {
    int show = 0;             // -1 the intro
    int slide = 0;            // the slide's index in its show (the slide count: the black end picture)
    std::string picture;      // the slide's picture name
    int transitionAsked = 0;  // the transition id the show gives
    int transitionRun = 0;    // the id of the transition that runs (0: none could run)
    int transitionMs = 0;     // how long it runs
};

void NoteSlideChange(const SlideNote& note);

// The one listener (null: none). Called on the thread that notes the change.
using SlideNoteListener = void (*)(const SlideNote& note);
void SetSlideNoteListener(SlideNoteListener listener);

}  // namespace host
