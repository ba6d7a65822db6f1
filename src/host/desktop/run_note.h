// A line the program notes for the recording of a run each time something
// worth logging happens (the player: a slide came in). The recording
// (host/headless/recording.h) writes it after the time into "slides.log".
// Without a listener it does nothing.
#pragma once

#include <string>

namespace host {

void NoteRun(const std::string& line);

// The one listener (null: none). Called on the thread that notes the line.
using RunNoteListener = void (*)(const std::string& line);
void SetRunNoteListener(RunNoteListener listener);

}  // namespace host
