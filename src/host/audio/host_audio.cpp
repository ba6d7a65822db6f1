/*
 * Picks the active back end's audio operations, or the headless ones when it offers none.
 */
#include "host/audio/audio_stream.h"
#include "host/headless/headless.h"
#include "host/start.h"

namespace host {

const AudioBackEnd& HostAudio() {
    const AudioBackEnd* audio = ActiveBackEnd().audio;
    return audio ? *audio : headless::AudioOps();
}

}  // namespace host
