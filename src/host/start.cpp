// Start-up of the host services and the choice of the back end.
#include "host/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "host/audio/audio_stream.h"
#include "host/audio/dsound.h"
#include "host/ddraw/ddraw.h"
#include "host/desktop/desktop.h"
#include "host/desktop/input.h"
#include "host/desktop/user.h"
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

// SIGTERM and SIGINT while a program runs end it as a quit message would:
// the handler only writes the signal's number into a pipe, and a watcher
// thread posts WM_QUIT to the program's thread, which then shuts down in
// order. A second signal ends the process at once. Handlers do not survive
// the start of another program, so programs the program starts get the
// usual signals.
class QuitOnSignals {
public:
    explicit QuitOnSignals(WinMainFn winMain) {
        gWinMain = winMain;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        readFd_ = fds[0];
        gWriteFd = fds[1];
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &oldTerm_);
        sigaction(SIGINT, &action, &oldInt_);
        watcher_ = std::thread([this] { Watch(); });
    }
    ~QuitOnSignals() {
        if (readFd_ < 0) return;
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        const unsigned char stop = 0;
        while (write(gWriteFd, &stop, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
        close(gWriteFd);
        gWriteFd = -1;
        close(readFd_);
        std::lock_guard lock(gMutex);
        gSignal = 0;
        gProgramThread.reset();
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // The program's result: 130 after SIGINT, as a shell reports an
    // interrupted program; the program's own otherwise.
    static int ExitCode(int result) {
        std::lock_guard lock(gMutex);
        return gSignal == SIGINT ? 130 : result;
    }

    // Runs the program on the back end's thread for it, which is the one the
    // quit goes to.
    static int WinMainWatched(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show) {
        {
            std::lock_guard lock(gMutex);
            gProgramThread = std::this_thread::get_id();
            if (gSignal != 0) PostQuitMessage(0);
        }
        return gWinMain(instance, previous, commandLine, show);
    }

private:
    static void OnSignal(int number) {
        const int saved = errno;
        const auto byte = static_cast<unsigned char>(number);
        if (gWriteFd >= 0 && write(gWriteFd, &byte, 1) < 0) {
        }
        errno = saved;
    }

    void Watch() {
        for (;;) {
            unsigned char number = 0;
            const ssize_t n = read(readFd_, &number, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || number == 0) return;
            std::lock_guard lock(gMutex);
            if (gSignal != 0) std::_Exit(gSignal == SIGINT ? 130 : 0);
            gSignal = number;
            if (gProgramThread) InputEndSession(*gProgramThread, 0);
        }
    }

    static inline WinMainFn gWinMain = nullptr;
    static inline std::atomic<int> gWriteFd{-1};
    static inline std::mutex gMutex;
    static inline int gSignal = 0;
    static inline std::optional<std::thread::id> gProgramThread;

    int readFd_ = -1;
    struct sigaction oldTerm_ {}, oldInt_ {};
    std::thread watcher_;
};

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
    QuitOnSignals signals(winMain);
    const WinMainFn watched = &QuitOnSignals::WinMainWatched;
    const BackEnd& chosen = ChooseBackEnd();
    if (&chosen == &Headless()) {
        std::fprintf(stderr, "kalidor: no display; running headless\n");
        return QuitOnSignals::ExitCode(RunHeadless(chosen, argc, argv, watched));
    }
    gActive = &chosen;
    SetBackEnd(&chosen);
    const int result = chosen.run(argc, argv, watched);
    SetBackEnd(&Headless());
    gActive = nullptr;
    return QuitOnSignals::ExitCode(result);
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
