// Start-up of the host services and the choice of the back end.
#include "host/start.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/audio/audio_stream.h"
#include "host/audio/dsound.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/fs/files.h"
#include "host/gdi/gdi.h"
#include "host/headless/headless.h"

namespace host {

namespace {

std::atomic<const BackEnd*> gActive{nullptr};

const BackEnd& Headless() {
    const BackEnd* b = FindBackEnd("headless");
    if (!b) std::abort();  // the build always holds src/host/headless/
    return *b;
}

}  // namespace

void StartHost() {
    static std::once_flag once;
    std::call_once(once, [] {
        FsInstall();
        DesktopInstall();
        GdiInstall();
        DDrawRegisterEntries();
        DirectSoundRegister();
        SetBackEnd(&Headless());
    });
}

const BackEnd* FindBackEnd(const char* name) {
    for (const BackEnd* b : BackEnds())
        if (std::strcmp(b->name, name) == 0) return b;
    return nullptr;
}

const BackEnd& ChooseBackEnd() {
    const char* asked = std::getenv("KALIDOR_BACKEND");
    if (asked && *asked) {
        const BackEnd* b = FindBackEnd(asked);
        return b && b->available(true) ? *b : Headless();
    }
    const BackEnd* best = &Headless();
    for (const BackEnd* b : BackEnds())
        if (b->rank > best->rank && b->available(false)) best = b;
    return *best;
}

int RunProgram(int argc, char** argv, WinMainFn winMain) {
    StartHost();
    const BackEnd& chosen = ChooseBackEnd();
    if (&chosen == &Headless()) {
        std::fprintf(stderr, "kalidor: no display; running headless\n");
        return chosen.run(argc, argv, winMain);
    }
    gActive = &chosen;
    SetBackEnd(&chosen);
    const int result = chosen.run(argc, argv, winMain);
    SetBackEnd(&Headless());
    gActive = nullptr;
    return result;
}

const BackEnd& ActiveBackEnd() {
    const BackEnd* b = gActive;
    return b ? *b : Headless();
}

// The sound output follows the back end, so it is chosen here, above them.
const AudioBackEnd& HostAudio() {
    const AudioBackEnd* audio = ActiveBackEnd().audio;
    return audio ? *audio : headless::AudioOps();
}

HWND OpenPreviewParent(std::uint32_t number) {
    const BackEnd& b = ActiveBackEnd();
    return b.openPreviewParent ? b.openPreviewParent(number) : 0;
}

}  // namespace host
