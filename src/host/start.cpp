// Start-up of the host services and the choice of the back end.
#include "host/start.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "host/audio/audio_stream.h"
#include "host/audio/dsound.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/fs/files.h"
#include "host/gdi/gdi.h"
#include "host/headless/headless.h"
#include "host/headless/recording.h"
#include "host/kernel/clock.h"

namespace host {

namespace {

std::atomic<const BackEnd*> gActive{nullptr};

const BackEnd& Headless() {
    const BackEnd* b = FindBackEnd("headless");
    if (!b) std::abort();  // the build always holds src/host/headless/
    return *b;
}

bool EnvIs(const char* name, const char* value) {
    const char* given = std::getenv(name);
    return given && std::strcmp(given, value) == 0;
}

// KALIDOR_SCREEN=<width>x<height>: the headless primary monitor's size.
void SizeHeadlessScreen() {
    const char* given = std::getenv("KALIDOR_SCREEN");
    long width = 0, height = 0;
    if (!given || std::sscanf(given, "%ldx%ld", &width, &height) != 2) return;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return;
    MonitorSetup setup;
    setup.rect = RECT{0, 0, LONG(width), LONG(height)};
    ConfigureMonitors({setup});
}

// A headless run: on the virtual clock when KALIDOR_CLOCK=virtual (time then
// moves only while the program waits, so a run is the same on every
// machine), recorded as host/headless/recording.h describes.
int RunHeadless(const BackEnd& headless, int argc, char** argv, WinMainFn winMain) {
    SizeHeadlessScreen();
    const bool virtualClock = EnvIs("KALIDOR_CLOCK", "virtual");
    if (virtualClock) UseVirtualClock(0);
    int result = 1;
    {
        std::optional<ManagedThread> managed;
        if (virtualClock) managed.emplace();
        const headless::RecordingSetup setup = headless::RecordingFromEnvironment();
        if (!setup.folder.empty() || setup.stopMs >= 0 || !setup.inputFile.empty()) {
            if (!headless::StartRecording(setup)) return 1;
            if (!setup.folder.empty())
                std::fprintf(stderr, "kalidor: recording into %s\n", setup.folder.string().c_str());
        }
        result = headless.run(argc, argv, winMain);
        headless::StopRecording();
    }
    if (virtualClock) UseRealClock();
    return result;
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
        return RunHeadless(chosen, argc, argv, winMain);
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
