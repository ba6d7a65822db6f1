// What the screen tests share: pumping the program's messages for a while
// and reading an X window back with xwd.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop/user.h"
#include "host/start.h"
#include "host/kernel/time.h"
#include "support/support.h"

namespace screentest {

inline void Pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (LONG(GetTickCount() - end) < 0) {
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

// Pumps the program's messages until `done()` holds. The bound only keeps a
// broken run from hanging: it lies far beyond what a loaded machine needs.
// False when it passed first.
inline constexpr DWORD kStateBoundMs = 60000;
template <class Done>
bool PumpUntil(Done done, DWORD boundMs = kStateBoundMs) {
    // A run that could not reach the display runs headless: the screen never
    // changes, so there is nothing to wait for.
    if (std::strcmp(host::ActiveBackEnd().name, "sdl") != 0) return done();
    const DWORD end = GetTickCount() + boundMs;
    for (;;) {
        if (done()) return true;
        if (LONG(GetTickCount() - end) >= 0) return false;
        Pump(10);
    }
}

// A tool run that may wait on the screen (xdotool's --sync), with the same
// bound: coreutils' timeout ends it, and the run's exit code says so (124).
inline support::ToolRun RunBounded(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", std::to_string(kStateBoundMs / 1000)});
    return support::RunTool(args);
}

inline std::uint32_t Be32(const std::string& s, std::size_t at) {
    return std::uint32_t(BYTE(s[at])) << 24 | std::uint32_t(BYTE(s[at + 1])) << 16 |
           std::uint32_t(BYTE(s[at + 2])) << 8 | std::uint32_t(BYTE(s[at + 3]));
}

struct XwdImage {
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, step = 0;
    std::size_t pixels = 0;  // offset of the first pixel
    std::string bytes;
    COLORREF At(std::uint32_t x, std::uint32_t y) const {
        const char* p = bytes.data() + pixels + std::size_t(y) * bytesPerLine + std::size_t(x) * step;
        return RGB(BYTE(p[2]), BYTE(p[1]), BYTE(p[0]));
    }
};

// Reads an X window (the root when `window` is empty) with xwd; empty on
// success, else what went wrong.
inline std::string ReadXwd(const std::string& window, XwdImage& image) {
    std::vector<std::string> args{"xwd", "-silent"};
    if (window.empty()) args.push_back("-root");
    else args.insert(args.end(), {"-id", window});
    support::ToolRun run = support::RunTool(args);
    if (run.exitCode != 0) return "xwd failed: " + run.err;
    const std::string& x = run.out;
    if (x.size() < 100) return "short xwd output";
    const std::uint32_t headerSize = Be32(x, 0), byteOrder = Be32(x, 28), bitsPerPixel = Be32(x, 44);
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) || byteOrder != 0)
        return "unexpected xwd pixel format: " + std::to_string(bitsPerPixel) + " bits";
    image.width = Be32(x, 16);
    image.height = Be32(x, 20);
    image.bytesPerLine = Be32(x, 48);
    image.step = bitsPerPixel / 8;
    image.pixels = headerSize + std::size_t(Be32(x, 72)) * 12;
    if (x.size() < image.pixels + std::size_t(image.bytesPerLine) * image.height) return "truncated xwd output";
    image.bytes = std::move(run.out);
    return {};
}

}  // namespace screentest
