// A desktop for command transitions: the two-monitor desktop of
// trans_fixture.h with the window moved wholly onto the primary monitor, so
// that a frame has one piece; frames of random words in the monitor's
// layout; reading slots back; and a model of the window as the slot values
// its pixels should show (a slot value is the pixel as the slot holds it,
// little-endian: the monitor's layout under DirectDraw, blue, green, red
// under GDI).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "display/devices/display_context.h"
#include "display/devices/frame.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "transitions/base/ease.h"
#include "transitions/command/command_base.h"
#include "transitions/trans_fixture.h"

namespace cmdtest {

// Client area on the primary monitor (odd sizes on purpose).
inline constexpr RECT kClient{37, 23, 37 + 61, 23 + 45};

struct Layout {
    const char* name;
    host::PixelLayout layout;
    bool gdi;
};

inline const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts = {
        {"bgrx32", host::PixelLayout::Bgrx32, false}, {"xrgb32", host::PixelLayout::Xrgb32, false},
        {"bgr24", host::PixelLayout::Bgr24, false},   {"rgb24", host::PixelLayout::Rgb24, false},
        {"rgb565", host::PixelLayout::Rgb565, false}, {"rgb555", host::PixelLayout::Rgb555, false},
        {"gdi-bgrx32", host::PixelLayout::Bgrx32, true}, {"gdi-rgb565", host::PixelLayout::Rgb565, true},
    };
    return layouts;
}

// The positions a stepped class is drawn at: 0, 1, about a dozen more up
// to n - 1 and n, with one step back to n / 4 after passing n / 2.
inline std::vector<std::int32_t> StepPositions(std::int32_t n) {
    std::vector<std::int32_t> positions;
    const std::int32_t stride = std::max(1, n / 12);
    bool back = false;
    for (std::int32_t k = 0; k <= n; k = k < 1 || k + 1 >= n ? k + 1 : std::min(k + stride, n - 1)) {
        positions.push_back(k);
        if (!back && k >= n / 2) {
            positions.push_back(n / 4);
            back = true;
        }
    }
    return positions;
}

// A client area and a picture size for stepping a class.
struct Size {
    std::int32_t clientW, clientH, pictureW, pictureH;
};

// The size's client area at the place of kClient.
inline RECT ClientOf(const Size& s) { return RECT{kClient.left, kClient.top, kClient.left + s.clientW, kClient.top + s.clientH}; }

inline std::string Describe(const Layout& l, const Size& s) {
    return std::string(l.name) + ", client " + std::to_string(s.clientW) + "x" + std::to_string(s.clientH) +
           ", picture " + std::to_string(s.pictureW) + "x" + std::to_string(s.pictureH);
}

class CmdDisplayTest : public transtest::TransDisplayTest {
public:
    // Opens a window of each size on each layout in turn and calls f(layout,
    // size) there.
    template <class F>
    void OnEverySize(std::initializer_list<Layout> layouts, const std::vector<Size>& sizes, F f) {
        for (const Layout& l : layouts)
            for (const Size& size : sizes) {
                Open(l, ClientOf(size));
                f(l, size);
                Close();
            }
    }
    // One Draw a frame later on the virtual clock, so that the GDI refresh
    // pacing finds its interval passed instead of polling the clock through it.
    static void DrawNextFrame(Transition* t, std::int32_t position, std::int32_t final) {
        host::ClockAdvance(kFrameMs);
        TransCmdDraw(t, position, final, 1);
    }
    // Draws the final step of a stepped class, checks the window against the
    // final model and ends the transition; the failure so far, or the final one.
    std::string EndSteps(Transition* t, std::int32_t n, std::int32_t* ease, std::string failure,
                         const std::vector<std::uint32_t>& finalModel) {
        if (failure.empty()) {
            DrawNextFrame(t, n, 1);
            const std::string last = CheckWindow(finalModel);
            if (!last.empty()) failure = "final: " + last;
        }
        EaseFree(ease);
        const TransitionClass* cls = t->cls;
        TransCmdEnd(t);
        cls->Destroy(t);
        return failure;
    }
    // Ends the desktop of one Open, so that a test can open the next.
    void Close() {
        transtest::TransDisplayTest::TearDown();
        frames_.clear();
        bitmaps_.clear();
        cover_ = 0;
    }
    void Open(const Layout& l, RECT client = kClient) {
        Start(transtest::TwoMonitors(l.layout, host::PixelLayout::Bgrx32), false, l.gdi);
        Place(client);
    }
    // A window over part of the client area; what it covers keeps the guard.
    void Cover(RECT r) {
        cover_ = Popup(r);
        coverRect_ = r;
        transtest::FillGuard();
    }
    // Moves the window to the client rectangle (screen coordinates).
    void Place(RECT client) {
        client_ = client;
        MoveWindow(window_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
        ops_->TrackClientRect(&context_);
        transtest::FillGuard();
        key_ = 0;
        for (int i = 0; i < context_.monitorCount; ++i)
            if (transtest::Inside(RECT{context_.monitors[i].left, context_.monitors[i].top, context_.monitors[i].right,
                                       context_.monitors[i].bottom},
                                  client.left, client.top))
                key_ = context_.monitors[i].key;
        entry_ = ops_->FindMonitor(&context_, key_);
        ASSERT_NE(entry_, nullptr);
        screen_ = host::MonitorAt(0);
    }
    static constexpr std::uint64_t kFrameMs = 40;  // longer than any refresh interval
    std::int32_t Width() const { return client_.right - client_.left; }
    std::int32_t Height() const { return client_.bottom - client_.top; }

    // A w x h frame of random words for the monitor (one piece). With
    // encoding16 on a 16-bit monitor each channel byte fits its width.
    Frame* NewFrame(std::int32_t w, std::int32_t h, unsigned seed, std::int32_t encoding16 = 0) {
        placeX_ = std::min(0, (Width() - w) >> 1);
        placeY_ = std::min(0, (Height() - h) >> 1);
        Frame* f = FrameNew(w, h, entry_->format, encoding16);
        f->pieces[0].key = key_;
        std::mt19937 rng(seed);
        for (std::int32_t i = 0; i < w * h; ++i) {
            DWORD v = DWORD(rng());
            if (encoding16 && entry_->bitsPerPixel == 16) {
                DWORD c = 0;
                for (int k = 0; k < 3; ++k) c |= ((v >> (8 * k)) & ((1u << entry_->bitCounts[k]) - 1)) << (8 * k);
                v = c;
            }
            f->pixels[i] = v;
        }
        frames_.push_back(f);
        return f;
    }

    std::int32_t SlotBytes() const { return entry_->bitsPerPixel / 8; }
    // The slot value of a frame word.
    std::uint32_t SlotValue(const Frame* f, DWORD word) const {
        switch (entry_->bitsPerPixel) {
            case 32: return word;
            case 24: return word & 0xFFFFFF;
            case 16: {
                std::uint32_t v = 0;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t c = (word >> (8 * k)) & 0xFF;
                    v += (f->encoding16 ? c : c >> (8 - entry_->bitCounts[k])) << entry_->shifts[k];
                }
                return v & 0xFFFF;
            }
            default: return 0;
        }
    }
    // The colour the screen shows for a slot value.
    COLORREF ShownValue(std::uint32_t v) const {
        BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        if (context_.ddrawInUse) return host::DecodePixel(screen_->layout, screen_->palette, bytes);
        BYTE encoded[4] = {};
        host::EncodePixel(screen_->layout, screen_->palette, RGB(bytes[2], bytes[1], bytes[0]), encoded);
        return host::DecodePixel(screen_->layout, screen_->palette, encoded);
    }

    // The slot's pixels as values, top row first.
    std::vector<std::uint32_t> ReadSlot(CommandTransition* t, std::int32_t slot) {
        DisplayBuffer* b = t->slots[slot];
        std::vector<std::uint32_t> out(std::size_t(b->width) * std::size_t(b->height));
        BufferLock lock;
        EXPECT_EQ(ops_->LockBuffer(&context_, b, &lock, key_), 0);
        const std::int32_t bytes = b->bytesPerPixel;
        for (std::int32_t y = 0; y < b->height; ++y)
            for (std::int32_t x = 0; x < b->width; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, lock.pointer + std::ptrdiff_t(y) * lock.pitch + std::ptrdiff_t(x) * bytes,
                            std::size_t(bytes));
                out[std::size_t(y) * std::size_t(b->width) + std::size_t(x)] = v;
            }
        ops_->UnlockBuffer(&context_, b, &lock, key_);
        return out;
    }

    // "" when the client area shows the model (values, Width() x Height())
    // and a ring of two pixels around it still holds the guard.
    std::string CheckWindow(const std::vector<std::uint32_t>& model) const {
        std::string report;
        int bad = 0;
        const BYTE guardBytes[4] = {transtest::kGuard, transtest::kGuard, transtest::kGuard, transtest::kGuard};
        const COLORREF guard = host::DecodePixel(screen_->layout, screen_->palette, guardBytes);
        const LONG top = std::max(screen_->rect.top, client_.top - 2);
        const LONG bottom = std::min(screen_->rect.bottom, client_.bottom + 2);
        const LONG left = std::max(screen_->rect.left, client_.left - 2);
        const LONG right = std::min(screen_->rect.right, client_.right + 2);
        for (LONG y = top; y < bottom; ++y)
            for (LONG x = left; x < right; ++x) {
                const bool inside = transtest::Inside(client_, x, y) && !(cover_ && transtest::Inside(coverRect_, x, y));
                const COLORREF want =
                    inside ? ShownValue(model[std::size_t(y - client_.top) * std::size_t(Width()) +
                                              std::size_t(x - client_.left)])
                           : guard;
                const COLORREF got = screen_->PixelAt(x, y);
                if (got != want && ++bad <= 3)
                    report += "(" + std::to_string(x - client_.left) + "," + std::to_string(y - client_.top) +
                              ") got " + std::to_string(got) + " want " + std::to_string(want) + "; ";
            }
        if (bad) report += std::to_string(bad) + " pixels differ";
        return report;
    }

    // What a window pixel shows: a pixel of a frame, or black (frame null).
    struct Source {
        const Frame* frame = nullptr;
        std::int32_t x = 0, y = 0;
    };
    // The frame placed at (px, py): its pixel at (x, y), or black.
    static Source At(const Frame* f, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py) {
        x -= px, y -= py;
        if (x < 0 || y < 0 || x >= f->width || y >= f->height) return Source{};
        return Source{f, x, y};
    }
    // The window model of a function giving the Source of each position in
    // the classes' window coordinates: the client's, moved for a picture
    // larger than the client so that it is centred there, as the viewer
    // shows it (the last NewFrame's size decides).
    template <class F>
    std::vector<std::uint32_t> Model(F source) const {
        std::vector<std::uint32_t> model(std::size_t(Width()) * std::size_t(Height()), 0);
        for (std::int32_t y = 0; y < Height(); ++y)
            for (std::int32_t x = 0; x < Width(); ++x) {
                const Source s = source(x - placeX_, y - placeY_);
                if (s.frame)
                    model[std::size_t(y) * std::size_t(Width()) + std::size_t(x)] =
                        SlotValue(s.frame, s.frame->pixels[s.y * s.frame->width + s.x]);
            }
        return model;
    }

    RECT client_{};
    std::int32_t placeX_ = 0, placeY_ = 0;  // client position of window coordinate 0
    RECT coverRect_{};
    HMONITOR key_ = 0;
    const MonitorEntry* entry_ = nullptr;
    const host::Monitor* screen_ = nullptr;
};

}  // namespace cmdtest
