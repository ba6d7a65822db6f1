#include "host/headless/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/desktop/back_end.h"
#include "host/desktop/desktop.h"
#include "host/desktop/input.h"
#include "host/desktop/run_note.h"
#include "host/desktop/user.h"
#include "host/desktop/user_test.h"
#include "host/kernel/code_page.h"
#include "host/kernel/mm_timer.h"

namespace host::headless {

namespace {

constexpr UINT kSnapshotMs = 100;
constexpr std::uint32_t kRate = 44100;
// The longest sound kept: an hour of mixed frames.
constexpr std::size_t kMaxFrames = std::size_t(kRate) * 3600;

struct Recorder {
    std::mutex mutex;
    bool active = false;
    RecordingSetup setup;
    ClockNs start = 0;
    std::vector<UINT> timers;
    std::vector<InputEvent> events;
    std::uint64_t lastGeneration = ~std::uint64_t(0);
    std::vector<std::int32_t> mix;  // left, right per frame
    std::ofstream slides;
    std::thread::id loopThread;  // the one that starts the recording and runs the program
};

Recorder& Rec() {
    static Recorder* recorder = new Recorder;
    return *recorder;
}

std::int64_t ElapsedMs(const Recorder& r) { return (ClockNowNs() - r.start) / kNsPerMs; }

void PutLe(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char(std::uint8_t(v >> (8 * i))));
}

bool WriteWave(const std::filesystem::path& file, const std::vector<std::int32_t>& mix) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const auto dataBytes = std::uint32_t(mix.size() * 2);
    out.write("RIFF", 4);
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 2, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (std::int32_t v : mix) PutLe(out, std::uint16_t(std::int16_t(std::clamp(v, -32768, 32767))), 2);
    return bool(out);
}

bool WritePpm(const std::filesystem::path& file, LONG width, LONG height, const std::vector<BYTE>& bgrx) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    std::vector<char> row(std::size_t(width) * 3);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* p = bgrx.data() + std::size_t(y) * std::size_t(width) * 4;
        for (LONG x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = char(p[x * 4 + 2]);
            row[std::size_t(x) * 3 + 1] = char(p[x * 4 + 1]);
            row[std::size_t(x) * 3 + 2] = char(p[x * 4]);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    return bool(out);
}

// The desktop is read without the recorder's lock: a reader waits for a
// DirectDraw lock's release, and the thread holding that lock may be
// handing sound to the recorder meanwhile.
void Snapshot(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    Recorder& r = Rec();
    std::filesystem::path folder;
    std::uint64_t last = 0;
    std::int64_t ms = 0;
    {
        std::lock_guard lock(r.mutex);
        if (!r.active || r.setup.folder.empty()) return;
        folder = r.setup.folder;
        last = r.lastGeneration;
        ms = ElapsedMs(r);
    }
    const Monitor* primary = MonitorAt(0);
    if (!primary) return;
    const RECT rect = primary->rect;
    std::vector<BYTE> pixels;
    const std::uint64_t generation = CopyScreenPixels(rect, pixels);
    if (generation == last) return;
    {
        std::lock_guard lock(r.mutex);
        r.lastGeneration = generation;
    }
    char name[32];
    std::snprintf(name, sizeof name, "screen_%07lld.ppm", static_cast<long long>(ms));
    WritePpm(folder / name, rect.right - rect.left, rect.bottom - rect.top, pixels);
}

// The recording is finished at the stop time; the program then ends the
// way it ends by itself, its shut-down and the leak checks included.
void Stop(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    std::thread::id loop;
    {
        std::lock_guard lock(Rec().mutex);
        loop = Rec().loopThread;
    }
    StopRecording();
    InputEndSession(loop, 0);
}

// The top visible window of the program, or null.
const WindowView* TopVisible(const std::vector<WindowView>& views) {
    for (const WindowView& v : views)
        if (v.visible) return &v;
    return nullptr;
}

void Input(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    InputEvent e;
    {
        Recorder& r = Rec();
        std::lock_guard lock(r.mutex);
        if (!r.active || user >= r.events.size()) return;
        e = r.events[user];
    }
    const std::vector<WindowView> views = TopLevelViews();
    const WindowView* top = TopVisible(views);
    if (e.kind == "key") InputKey(UINT(e.a), e.b != 0);
    else if (e.kind == "move") InputMouseMove(LONG(e.a), LONG(e.b));
    else if (e.kind == "button") InputButton(MouseButton(e.a), e.b != 0);
    else if (e.kind == "wheel") InputWheel(int(e.a));
    else if (e.kind == "click" && top) {
        InputMouseMove(top->shown.left + LONG(e.a), top->shown.top + LONG(e.b));
        InputButton(MouseButton::Left, true);
        InputButton(MouseButton::Left, false);
    } else if (e.kind == "close" && top) {
        InputUserClose(top->hwnd);
    } else if (e.kind == "save") {
        // The input file names the path as the machine does; the program
        // gets it in the code page, as from a dialog of the screen.
        ScriptSaveDialog(true, AnsiFromMachine(e.text));
    }
}

void LogNote(const std::string& line) {
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    if (!r.active || !r.slides.is_open()) return;
    r.slides << ElapsedMs(r) << ' ' << line << '\n';
    r.slides.flush();
}

UINT After(std::int64_t ms, UINT flags, LPTIMECALLBACK callback, DWORD_PTR user) {
    return timeSetEvent(UINT(std::max<std::int64_t>(ms, 1)), 1, callback, user, flags | TIME_KILL_SYNCHRONOUS);
}

bool ParseEvent(const std::string& line, InputEvent& e) {
    std::istringstream in(line);
    if (!(in >> e.ms >> e.kind) || e.ms < 0) return false;
    std::string word;
    if (e.kind == "key" || e.kind == "button") {
        if (e.kind == "key") {
            if (!(in >> e.a)) return false;
        } else {
            if (!(in >> word)) return false;
            if (word == "left") e.a = 0;
            else if (word == "right") e.a = 1;
            else if (word == "middle") e.a = 2;
            else return false;
        }
        if (!(in >> word) || (word != "down" && word != "up")) return false;
        e.b = word == "down";
    } else if (e.kind == "move" || e.kind == "click") {
        if (!(in >> e.a >> e.b)) return false;
    } else if (e.kind == "wheel") {
        if (!(in >> e.a)) return false;
    } else if (e.kind == "save") {
        // The path is the rest of the line, blanks and all.
        std::getline(in >> std::ws, e.text);
        while (!e.text.empty() && (e.text.back() == ' ' || e.text.back() == '\t' || e.text.back() == '\r'))
            e.text.pop_back();
        return !e.text.empty();
    } else if (e.kind != "close") {
        return false;
    }
    return !(in >> word);
}

}  // namespace

RecordingSetup RecordingFromEnvironment() {
    RecordingSetup s;
    if (const char* folder = std::getenv("KALIDOR_RECORD"); folder && *folder) s.folder = folder;
    if (const char* stop = std::getenv("KALIDOR_STOP_MS"); stop && *stop) s.stopMs = std::atoll(stop);
    if (const char* input = std::getenv("KALIDOR_INPUT"); input && *input) s.inputFile = input;
    return s;
}

bool ParseInputEvents(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        InputEvent e;
        if (!ParseEvent(line, e)) {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
        events.push_back(e);
    }
    std::stable_sort(events.begin(), events.end(), [](const InputEvent& x, const InputEvent& y) { return x.ms < y.ms; });
    return true;
}

bool StartRecording(const RecordingSetup& setup) {
    StopRecording();
    std::vector<InputEvent> events;
    if (!setup.inputFile.empty()) {
        std::ifstream in(setup.inputFile, std::ios::binary);
        std::string error;
        if (!in) {
            std::fprintf(stderr, "kalidor: cannot read the input events %s\n", setup.inputFile.string().c_str());
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (!ParseInputEvents(text.str(), events, error)) {
            std::fprintf(stderr, "kalidor: bad input event, %s\n", error.c_str());
            return false;
        }
    }
    Recorder& r = Rec();
    {
        std::lock_guard lock(r.mutex);
        if (!setup.folder.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(setup.folder, ec);
            r.slides.open(setup.folder / "slides.log", std::ios::trunc);
            if (!r.slides) return false;
        }
        r.setup = setup;
        r.loopThread = std::this_thread::get_id();
        r.events = std::move(events);
        r.start = ClockNowNs();
        r.lastGeneration = ~std::uint64_t(0);
        r.mix.clear();
        r.active = true;
    }
    SetRunNoteListener(&LogNote);
    std::vector<UINT> timers;
    if (!setup.folder.empty()) timers.push_back(After(kSnapshotMs, TIME_PERIODIC, &Snapshot, 0));
    for (std::size_t i = 0; i < r.events.size(); ++i) timers.push_back(After(r.events[i].ms, TIME_ONESHOT, &Input, i));
    if (setup.stopMs >= 0) timers.push_back(After(setup.stopMs, TIME_ONESHOT, &Stop, 0));
    std::lock_guard lock(r.mutex);
    r.timers = std::move(timers);
    return true;
}

void StopRecording() {
    Recorder& r = Rec();
    std::vector<UINT> timers;
    {
        std::lock_guard lock(r.mutex);
        if (!r.active) return;
        timers.swap(r.timers);
    }
    // The stop timer may be the caller; killing a timer from its own callback is allowed.
    for (UINT id : timers) timeKillEvent(id);
    SetRunNoteListener(nullptr);
    std::lock_guard lock(r.mutex);
    r.active = false;
    if (r.setup.folder.empty()) return;
    r.slides.close();
    WriteWave(r.setup.folder / "audio.wav", r.mix);
}

bool Recording() {
    std::lock_guard lock(Rec().mutex);
    return Rec().active;
}

void RecordSound(ClockNs start, const AudioFormat& format, double leftGain, double rightGain, const BYTE* bytes,
                 std::size_t count) {
    const std::size_t block = format.BlockAlign();
    if (block == 0 || format.rate == 0 || (format.bits != 8 && format.bits != 16)) return;
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    if (!r.active || r.setup.folder.empty() || start < r.start) return;
    const std::size_t frames = count / block;
    const auto first = std::size_t(__int128(start - r.start) * kRate / 1000000000);
    const auto outFrames = std::size_t(std::uint64_t(frames) * kRate / format.rate);
    if (first + outFrames > kMaxFrames) return;
    if (r.mix.size() < (first + outFrames) * 2) r.mix.resize((first + outFrames) * 2, 0);
    auto sample = [&](std::size_t frame, int channel) -> double {
        const BYTE* p = bytes + frame * block + std::size_t(channel) * (format.bits / 8);
        return format.bits == 8 ? (int(p[0]) - 128) * 256.0 : double(std::int16_t(p[0] | (p[1] << 8)));
    };
    for (std::size_t j = 0; j < outFrames; ++j) {
        const std::size_t source = std::min(frames - 1, std::size_t(std::uint64_t(j) * format.rate / kRate));
        const double left = sample(source, 0);
        const double right = format.channels > 1 ? sample(source, 1) : left;
        r.mix[(first + j) * 2] += std::int32_t(left * leftGain);
        r.mix[(first + j) * 2 + 1] += std::int32_t(right * rightGain);
    }
}

}  // namespace host::headless
