// Monitors, their framebuffers and pixel layouts, surface guards and dumps.
#include "host/desktop/desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/desktop/window_state.h"

namespace host {

namespace {

std::array<COLORREF, 256> DefaultPalette() {
    std::array<COLORREF, 256> palette{};
    for (int i = 0; i < 216; ++i)
        palette[i] = RGB(BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51));
    for (int i = 216; i < 256; ++i) {
        const BYTE grey = BYTE((i - 216) * 255 / 39);
        palette[i] = RGB(grey, grey, grey);
    }
    return palette;
}

std::unique_ptr<Monitor> MakeMonitor(const MonitorSetup& setup, std::size_t index) {
    auto m = std::make_unique<Monitor>();
    m->handle = HMONITOR(0x00030001 + index);
    m->rect = setup.rect;
    m->workRect = setup.rect;
    m->refreshHz = setup.refreshHz;
    m->layout = setup.layout;
    m->bitsPerPixel = DescribeLayout(setup.layout).bitsPerPixel;
    m->bytesPerPixel = m->bitsPerPixel / 8;
    m->pitch = (m->Width() * m->bytesPerPixel + 3) & ~3;
    m->pixels.assign(std::size_t(m->pitch) * std::size_t(m->Height()), 0);
    m->palette = DefaultPalette();
    m->primary = index == 0;
    m->deviceName = "\\\\.\\DISPLAY" + std::to_string(index + 1);
    return m;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool AcceptableSetups(const std::vector<MonitorSetup>& setups) {
    if (setups.empty() || setups.size() > kMaxMonitors) return false;
    if (setups[0].rect.left != 0 || setups[0].rect.top != 0) return false;
    for (std::size_t i = 0; i < setups.size(); ++i) {
        const RECT& r = setups[i].rect;
        if (r.right <= r.left || r.bottom <= r.top || setups[i].refreshHz == 0) return false;
        for (std::size_t k = 0; k < i; ++k)
            if (Overlap(r, setups[k].rect)) return false;
    }
    return true;
}

void Put16(BYTE* out, unsigned v) {
    out[0] = BYTE(v);
    out[1] = BYTE(v >> 8);
}

unsigned Widen(unsigned v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

Monitor* MonitorAtLocked(LONG x, LONG y) {
    for (auto& m : Desk().monitors)
        if (x >= m->rect.left && x < m->rect.right && y >= m->rect.top && y < m->rect.bottom)
            return m.get();
    return nullptr;
}

}  // namespace

DesktopState& Desk() {
    static DesktopState* state = [] {
        auto* s = new DesktopState;
        s->monitors.push_back(MakeMonitor(MonitorSetup{}, 0));
        return s;
    }();
    return *state;
}

LayoutInfo DescribeLayout(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Bgrx32: return {32, 0xFF0000, 0xFF00, 0xFF};
    case PixelLayout::Rgbx32: return {32, 0xFF, 0xFF00, 0xFF0000};
    case PixelLayout::Xbgr32: return {32, 0xFF000000, 0xFF0000, 0xFF00};
    case PixelLayout::Xrgb32: return {32, 0xFF00, 0xFF0000, 0xFF000000};
    case PixelLayout::Bgr24: return {24, 0xFF0000, 0xFF00, 0xFF};
    case PixelLayout::Rgb24: return {24, 0xFF, 0xFF00, 0xFF0000};
    case PixelLayout::Rgb565: return {16, 0xF800, 0x07E0, 0x001F};
    case PixelLayout::Rgb555: return {16, 0x7C00, 0x03E0, 0x001F};
    case PixelLayout::Pal8: return {8, 0, 0, 0};
    }
    return {};
}

void EncodePixel(PixelLayout layout, const std::array<COLORREF, 256>& palette, COLORREF color,
                 BYTE* out) {
    const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    auto put = [out](std::initializer_list<BYTE> bytes) { std::copy(bytes.begin(), bytes.end(), out); };
    switch (layout) {
    case PixelLayout::Bgrx32: put({b, g, r, 0}); break;
    case PixelLayout::Rgbx32: put({r, g, b, 0}); break;
    case PixelLayout::Xbgr32: put({0, b, g, r}); break;
    case PixelLayout::Xrgb32: put({0, r, g, b}); break;
    case PixelLayout::Bgr24: put({b, g, r}); break;
    case PixelLayout::Rgb24: put({r, g, b}); break;
    case PixelLayout::Rgb565: Put16(out, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
    case PixelLayout::Rgb555: Put16(out, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
    case PixelLayout::Pal8: {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 256; ++i) {
            const long dr = long(GetRValue(palette[i])) - r;
            const long dg = long(GetGValue(palette[i])) - g;
            const long db = long(GetBValue(palette[i])) - b;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        out[0] = BYTE(best);
        break;
    }
    }
}

COLORREF DecodePixel(PixelLayout layout, const std::array<COLORREF, 256>& palette,
                     const BYTE* in) {
    switch (layout) {
    case PixelLayout::Bgrx32:
    case PixelLayout::Bgr24: return RGB(in[2], in[1], in[0]);
    case PixelLayout::Rgbx32:
    case PixelLayout::Rgb24: return RGB(in[0], in[1], in[2]);
    case PixelLayout::Xbgr32: return RGB(in[3], in[2], in[1]);
    case PixelLayout::Xrgb32: return RGB(in[1], in[2], in[3]);
    case PixelLayout::Rgb565: {
        const unsigned v = in[0] | (in[1] << 8);
        return RGB(BYTE(Widen(v >> 11, 5)), BYTE(Widen((v >> 5) & 63, 6)), BYTE(Widen(v & 31, 5)));
    }
    case PixelLayout::Rgb555: {
        const unsigned v = in[0] | (in[1] << 8);
        return RGB(BYTE(Widen((v >> 10) & 31, 5)), BYTE(Widen((v >> 5) & 31, 5)),
                   BYTE(Widen(v & 31, 5)));
    }
    case PixelLayout::Pal8: return palette[in[0]] & 0xFFFFFF;
    }
    return 0;
}

// --- SurfaceGuard -----------------------------------------------------------

bool SurfaceGuard::Lock(bool wait) {
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    if (held_ && holder_ == self) return false;
    auto free = [&] { return !held_ && readersWaiting_ == 0 && (outputs_ == 0 || outputThread_ == self); };
    if (!free()) {
        if (!wait) return false;
        ++locksWaiting_;
        ClockWaitUntil(lock, changed_, kNoDeadline, free);
        --locksWaiting_;
    }
    held_ = true;
    holder_ = self;
    return true;
}

bool SurfaceGuard::Unlock() {
    {
        std::lock_guard lock(mutex_);
        if (!held_ || holder_ != std::this_thread::get_id()) return false;
        held_ = false;
        holder_ = {};
        Changed();
    }
    changed_.NotifyAll();
    return true;
}

bool SurfaceGuard::IsLocked() const {
    std::lock_guard lock(mutex_);
    return held_;
}

int SurfaceGuard::LocksWaiting() const {
    std::lock_guard lock(mutex_);
    return locksWaiting_;
}

int SurfaceGuard::OutputsWaiting() const {
    std::lock_guard lock(mutex_);
    return outputsWaiting_;
}

ClockNs SurfaceGuard::LastReadStart() const {
    std::lock_guard lock(mutex_);
    return readStart_;
}

void SurfaceGuard::BeginOutput() {
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    // One thread draws at a time; a thread holding the lock itself passes.
    ++outputsWaiting_;
    ClockWaitUntil(lock, changed_, kNoDeadline, [&] {
        return (!held_ || holder_ == self) && (outputs_ == 0 || outputThread_ == self);
    });
    --outputsWaiting_;
    ++outputs_;
    outputThread_ = self;
}

void SurfaceGuard::EndOutput() {
    {
        std::lock_guard lock(mutex_);
        if (outputs_ > 0 && --outputs_ == 0) outputThread_ = {};
        Changed();
    }
    changed_.NotifyAll();
}

void SurfaceGuard::BeginRead() {
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    readStart_ = ClockNowNs();
    ++readersWaiting_;
    ClockWaitUntil(lock, changed_, kNoDeadline, [&] {
        return (!held_ || holder_ == self) && (outputs_ == 0 || outputThread_ == self);
    });
    --readersWaiting_;
    ++outputs_;
    outputThread_ = self;
}

void SurfaceGuard::EndRead() {
    {
        std::lock_guard lock(mutex_);
        if (outputs_ > 0 && --outputs_ == 0) outputThread_ = {};
    }
    changed_.NotifyAll();
}

std::uint64_t SurfaceGuard::NextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void SurfaceGuard::Changed() { generation_ = NextGeneration(); }

// --- Monitors ---------------------------------------------------------------

COLORREF Monitor::PixelAt(LONG x, LONG y) const {
    const BYTE* p = Row(y - rect.top) + std::size_t(x - rect.left) * std::size_t(bytesPerPixel);
    return DecodePixel(layout, palette, p);
}

bool ConfigureMonitors(const std::vector<MonitorSetup>& setups) {
    if (!AcceptableSetups(setups)) return false;
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    d.monitors.clear();
    for (std::size_t i = 0; i < setups.size(); ++i) d.monitors.push_back(MakeMonitor(setups[i], i));
    RefreshClipsLocked();
    return true;
}

void ResetDesktop() {
    DesktopState& d = Desk();
    std::lock_guard lock(d.mutex);
    ResetUserStateLocked();
    d.monitors.clear();
    d.monitors.push_back(MakeMonitor(MonitorSetup{}, 0));
}

std::size_t MonitorCount() {
    std::lock_guard lock(Desk().mutex);
    return Desk().monitors.size();
}

Monitor* MonitorAt(std::size_t index) {
    std::lock_guard lock(Desk().mutex);
    auto& monitors = Desk().monitors;
    return index < monitors.size() ? monitors[index].get() : nullptr;
}

Monitor* FindMonitor(HMONITOR handle) {
    std::lock_guard lock(Desk().mutex);
    for (auto& m : Desk().monitors)
        if (m->handle == handle) return m.get();
    return nullptr;
}

Monitor* MonitorAtPoint(LONG x, LONG y) {
    std::lock_guard lock(Desk().mutex);
    return MonitorAtLocked(x, y);
}

RECT VirtualScreenRect() {
    std::lock_guard lock(Desk().mutex);
    return ScreenRegionLocked().Bounds();
}

RectSet ScreenRegion() {
    std::lock_guard lock(Desk().mutex);
    return ScreenRegionLocked();
}

RectSet ScreenRegionLocked() {
    RectSet region;
    for (auto& m : Desk().monitors) region = region.Union(RectSet(m->rect));
    return region;
}

COLORREF ReadScreenPixel(LONG x, LONG y) {
    std::lock_guard lock(Desk().mutex);
    const Monitor* m = MonitorAtLocked(x, y);
    return m ? m->PixelAt(x, y) : 0;
}

void SetGdiHooks(const GdiHooks& hooks) {
    std::lock_guard lock(Desk().mutex);
    Desk().hooks = hooks;
}

GdiHooks GetGdiHooks() {
    std::lock_guard lock(Desk().mutex);
    return Desk().hooks;
}

// --- Dumps ------------------------------------------------------------------

namespace {

// Copies the part of `rect` on monitor `m` into `out` (rows of rect's width).
void CopyMonitorPart(const Monitor& m, const RECT& rect, BYTE* out) {
    const RECT part{std::max(rect.left, m.rect.left), std::max(rect.top, m.rect.top),
                    std::min(rect.right, m.rect.right), std::min(rect.bottom, m.rect.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) return;
    const std::size_t width = std::size_t(rect.right - rect.left);
    for (LONG y = part.top; y < part.bottom; ++y) {
        BYTE* dst = out + (std::size_t(y - rect.top) * width + std::size_t(part.left - rect.left)) * 4;
        const BYTE* src = m.Row(y - m.rect.top) + std::size_t(part.left - m.rect.left) * std::size_t(m.bytesPerPixel);
        if (m.layout == PixelLayout::Bgrx32) {
            std::memcpy(dst, src, std::size_t(part.right - part.left) * 4);
            continue;
        }
        for (LONG x = part.left; x < part.right; ++x, dst += 4, src += m.bytesPerPixel) {
            const COLORREF c = DecodePixel(m.layout, m.palette, src);
            dst[0] = GetBValue(c);
            dst[1] = GetGValue(c);
            dst[2] = GetRValue(c);
            dst[3] = 0;
        }
    }
}

bool Touches(const Monitor& m, const RECT& r) {
    return r.left < m.rect.right && m.rect.left < r.right && r.top < m.rect.bottom && m.rect.top < r.bottom;
}

}  // namespace

std::vector<std::uint64_t> CopyScreenPixels(const std::vector<RECT>& rects, std::vector<std::vector<BYTE>>& out) {
    out.resize(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const LONG width = std::max<LONG>(rects[i].right - rects[i].left, 0);
        const LONG height = std::max<LONG>(rects[i].bottom - rects[i].top, 0);
        out[i].assign(std::size_t(width) * std::size_t(height) * 4, 0);
    }
    std::vector<Monitor*> monitors;
    {
        std::lock_guard lock(Desk().mutex);
        for (auto& m : Desk().monitors) monitors.push_back(m.get());
    }
    std::vector<std::uint64_t> generations(rects.size(), 0);
    for (Monitor* m : monitors) {
        if (std::none_of(rects.begin(), rects.end(), [&](const RECT& r) { return Touches(*m, r); })) continue;
        m->guard.BeginRead();
        const std::uint64_t generation = m->guard.Generation();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (!Touches(*m, rects[i])) continue;
            CopyMonitorPart(*m, rects[i], out[i].data());
            generations[i] = std::max(generations[i], generation);
        }
        m->guard.EndRead();
    }
    return generations;
}

std::uint64_t CopyScreenPixels(const RECT& rect, std::vector<BYTE>& out) {
    std::vector<std::vector<BYTE>> copies;
    const std::uint64_t generation = CopyScreenPixels(std::vector<RECT>{rect}, copies)[0];
    out = std::move(copies[0]);
    return generation;
}

ClockNs NextPresentTime(ClockNs now) {
    DWORD hz = 60;
    {
        std::lock_guard lock(Desk().mutex);
        if (!Desk().monitors.empty() && Desk().monitors[0]->refreshHz > 0) hz = Desk().monitors[0]->refreshHz;
    }
    const ClockNs period = ClockNs(1000000000) / ClockNs(hz);
    const ClockNs middle = now / period * period + period / 2;
    return middle > now ? middle : middle + period;
}

bool DumpScreenRect(const RECT& rect, const std::filesystem::path& file) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<BYTE> pixels;
    CopyScreenPixels(rect, pixels);
    std::vector<char> rgb(std::size_t(width) * std::size_t(height) * 3);
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) {
        rgb[i * 3] = char(pixels[i * 4 + 2]);
        rgb[i * 3 + 1] = char(pixels[i * 4 + 1]);
        rgb[i * 3 + 2] = char(pixels[i * 4]);
    }
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(rgb.data(), std::streamsize(rgb.size()));
    return bool(out);
}

bool DumpMonitor(std::size_t index, const std::filesystem::path& file) {
    RECT rect{};
    {
        std::lock_guard lock(Desk().mutex);
        if (index >= Desk().monitors.size()) return false;
        rect = Desk().monitors[index]->rect;
    }
    return DumpScreenRect(rect, file);
}

}  // namespace host
