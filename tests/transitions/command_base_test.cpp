// The command base on the headless display: Begin's refusals and fields, the
// six draw commands against a per-pixel model of slots and window (with
// pixman converting and copying the same rectangles), command lists that stop
// at their first failure, lost and failing surfaces, the black-out, the strip
// builder, and the pipelining of Draw and Finish.
#include <pixman.h>

#include <random>

#include "display/low/copy_kernels.h"
#include "host/ddraw/ddraw.h"
#include "host/kernel/faults.h"
#include "support/cpu_profiles.h"
#include "transitions/cmd_fixture.h"

namespace {

using cmdtest::CmdDisplayTest;

// A command class for the base alone: slot 0 holds the from-frame and slot 1
// the to-frame (both at (0, 0)); position p shows columns [0, p) of slot 1
// and the rest of slot 0, over the picture's rows.
struct Probe : CommandTransition {
    DrawCommand commands[4];
    std::vector<std::int32_t> prepared, finals;
    std::int32_t builds = 0, releases = 0;
    std::int32_t buildResult = 0;
};

Probe* P(Transition* t) { return static_cast<Probe*>(t); }

std::int32_t ProbeCopies(Probe* t, std::int32_t p) {
    std::int32_t n = 0;
    if (p > 0) CmdMakeCopy(&t->commands[n++], 1, RECT{0, 0, p, t->height}, RECT{0, 0, p, t->height});
    if (p < t->width) CmdMakeCopy(&t->commands[n++], 0, RECT{p, 0, t->width, t->height}, RECT{p, 0, t->width, t->height});
    return n;
}

std::int32_t ProbeCommandsAt(Transition* tr, std::int32_t position, CommandList* list) {
    Probe* t = P(tr);
    t->prepared.push_back(position);
    *list = CommandList{ProbeCopies(t, position), t->commands};
    return 1;
}

// Rebuilds its copies in the pending storage, as classes may.
std::int32_t ProbeFinal(Transition* tr, std::int32_t position) {
    Probe* t = P(tr);
    t->finals.push_back(position);
    return TransCmdRun(t, CommandList{ProbeCopies(t, position), t->commands});
}

std::int32_t ProbeBuild(Transition* tr) {
    Probe* t = P(tr);
    ++t->builds;
    if (t->buildResult) return t->buildResult;
    if (TransCmdLoadFrame(t, t->from, t->width, t->height, 0)) return 2;
    return TransCmdLoadFrame(t, t->to, t->width, t->height, 1);
}

void ProbeRelease(Transition* tr) {
    Probe* t = P(tr);
    ++t->releases;
    DrawCommand frees[2];
    CmdMakeFree(&frees[0], 0);
    CmdMakeFree(&frees[1], 1);
    TransCmdExec(t, frees[0]);
    TransCmdExec(t, frees[1]);
}

const char* ProbeName(std::int32_t, std::int32_t) { return "probe"; }
Transition* ProbeCreate(std::int32_t, std::int32_t);
void ProbeDescribe(Transition*, std::int32_t d[kDescWords]) { std::fill_n(d, kDescWords, 0); }

const CommandClass kProbeClass = {
    {&ProbeName, 1, &ProbeCreate, &TransCmdDelete<Probe>, &TransCmdBegin, &TransCmdEnd, &ProbeDescribe,
     &TransCmdDrawSlot, &TransCmdConfigure, nullptr, &TransCmdFinish, nullptr},
    &ProbeCommandsAt,
    &ProbeFinal,
    &ProbeBuild,
    &ProbeRelease,
};

Transition* ProbeCreate(std::int32_t, std::int32_t) { return TransCmdNew<Probe>(&kProbeClass); }

class CommandBase : public CmdDisplayTest {
public:
    std::vector<std::uint32_t> Slot(CommandTransition* t, std::int32_t s) { return ReadSlot(t, s); }
    const MonitorEntry* Entry() const { return entry_; }
protected:
    void TearDown() override {
        EndProbe();
        CmdDisplayTest::TearDown();
    }
    void EndProbe() {
        if (!probe_) return;
        TransCmdEnd(probe_);
        kProbeClass.Destroy(probe_);
        probe_ = nullptr;
    }
    // A probe begun on w x h frames; Begin's result in begun_.
    Probe* Begin(std::int32_t w, std::int32_t h, std::int32_t buildResult = 0) {
        from_ = NewFrame(w, h, 1);
        to_ = NewFrame(w, h, 2);
        probe_ = P(ProbeCreate(0, 1));
        probe_->buildResult = buildResult;
        begun_ = TransCmdBegin(probe_, 7, from_, to_, &context_, nullptr);
        return probe_;
    }
    // The window model of the probe's position p, on a black client area.
    std::vector<std::uint32_t> ProbeModel(std::int32_t p) const {
        std::vector<std::uint32_t> model(std::size_t(Width()) * std::size_t(Height()), 0);
        for (std::int32_t y = 0; y < from_->height; ++y)
            for (std::int32_t x = 0; x < from_->width; ++x) {
                const Frame* f = x < p ? to_ : from_;
                model[std::size_t(y) * std::size_t(Width()) + std::size_t(x)] = SlotValue(f, f->pixels[y * f->width + x]);
            }
        return model;
    }
    void BlackClient() {
        const RECT all{0, 0, Width(), Height()};
        const COLORREF black = 0;
        ops_->FillBlack(&context_, nullptr, &all, &black, key_);
    }

    Probe* probe_ = nullptr;
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    std::int32_t begun_ = -1;
};

TEST_F(CommandBase, BeginRefusesTwoPiecesAnotherMonitorAndAnUnknownMonitor) {
    Open(cmdtest::Layouts()[0]);
    struct Case {
        const char* name;
        RECT client;
        std::int32_t pieces;
        bool foreignKey;
    };
    const Case cases[] = {
        {"two pieces", cmdtest::kClient, 2, false},
        {"no piece", cmdtest::kClient, 0, false},
        {"window across both monitors", RECT{-5, 23, 56, 68}, 1, false},
        {"unknown monitor", cmdtest::kClient, 1, true},
    };
    for (const Case& c : cases) {
        Place(c.client);
        Frame* from = NewFrame(20, 10, 1);
        Frame* to = NewFrame(20, 10, 2);
        from->pieceCount = c.pieces;
        if (c.foreignKey) from->pieces[0].key = HMONITOR(0x7777);
        Transition* t = ProbeCreate(0, 1);
        EXPECT_EQ(TransCmdBegin(t, 0, from, to, &context_, nullptr), 1) << c.name;
        EXPECT_EQ(P(t)->slots, nullptr) << c.name;
        EXPECT_EQ(P(t)->builds, 0) << c.name;
        TransCmdEnd(t);
        EXPECT_EQ(P(t)->releases, 0) << c.name;
        kProbeClass.Destroy(t);
    }
}

TEST_F(CommandBase, BeginFillsTheBaseFieldsBeforeBuild) {
    Open(cmdtest::Layouts()[4]);  // rgb565
    transtest::UseCpu(transtest::Cpu::Amd3dNow);
    context_.viewportX = 5;
    Probe* t = Begin(30, 20);
    ASSERT_EQ(begun_, 0);
    EXPECT_EQ(t->builds, 1);
    EXPECT_EQ(t->built, 1);
    EXPECT_EQ(t->mode, 7);
    EXPECT_EQ(t->width, 30);
    EXPECT_EQ(t->height, 20);
    EXPECT_EQ(t->monitorKey, key_);
    EXPECT_EQ(t->bitsPerPixel, 16);
    EXPECT_EQ(t->slotCount, kCmdSlotCount);
    EXPECT_EQ(t->mmx, 1);
    EXPECT_EQ(t->amd3dNow, 1);
    EXPECT_EQ(t->sse, 0);
    EXPECT_EQ(t->pending, 0);
    EXPECT_EQ(context_.viewportX, 0);
    EXPECT_EQ(context_.viewportY, 0);
    EXPECT_EQ(context_.viewportWidth, Width());
    EXPECT_EQ(context_.viewportHeight, Height());
    const std::int32_t shifts[3] = {0, 5, 11}, widths[3] = {5, 6, 5};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(t->shifts[c], shifts[c]);
        EXPECT_EQ(t->widths[c], widths[c]);
        for (std::uint32_t v : {0u, 1u, 7u, 8u, 200u, 255u}) {
            EXPECT_EQ(t->channels.reduced[256 * c + v], (v >> (8 - widths[c])) << shifts[c]) << c << " " << v;
            EXPECT_EQ(t->channels.unreduced[256 * c + v], v << shifts[c]) << c << " " << v;
        }
    }
    // The page roll's plain kernels read the 16-bit blend tables.
    EXPECT_EQ(t->blendTables.t16[16][2][31], 31u << 11);
    EXPECT_EQ(t->blendTables.t16[8][1][63], 31u << 5);
}

TEST_F(CommandBase, ABuildFailureIsBeginsResultAndEndStillReleases) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(12, 9, 5);
    EXPECT_EQ(begun_, 5);
    EXPECT_EQ(t->built, 1);
    ASSERT_NE(t->slots, nullptr);
    TransCmdEnd(t);
    EXPECT_EQ(t->releases, 1);
    EXPECT_EQ(t->slots, nullptr);
    TransCmdEnd(t);  // nothing more to do
    EXPECT_EQ(t->releases, 1);
}

// A slot and the window modelled pixel by pixel, with the frame conversions
// and copies redone by pixman where its formats hold the slot's pixels.
class CommandModel {
public:
    CommandModel(CmdDisplayTest* test, std::int32_t cw, std::int32_t ch) : test_(test), cw_(cw), ch_(ch) {
        window_.assign(std::size_t(cw) * std::size_t(ch), 0);
    }
    std::vector<std::uint32_t>& Slot(std::int32_t s) { return slots_[s]; }
    std::int32_t SlotWidth(std::int32_t s) const { return widths_[s]; }

    void Alloc(std::int32_t s, std::int32_t w, std::int32_t h) {
        slots_[s].assign(std::size_t(w) * std::size_t(h), 0);
        widths_[s] = w;
    }
    void Frame(std::int32_t s, const ::Frame* f, const RECT& src, POINT at) {
        for (LONG y = src.top; y < src.bottom; ++y)
            for (LONG x = src.left; x < src.right; ++x)
                slots_[s][std::size_t(at.y + y - src.top) * std::size_t(widths_[s]) + std::size_t(at.x + x - src.left)] =
                    test_->SlotValue(f, f->pixels[y * f->width + x]);
    }
    void Clear(std::int32_t s, const RECT& r) {
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) slots_[s][std::size_t(y) * std::size_t(widths_[s]) + std::size_t(x)] = 0;
    }
    void Copy(std::int32_t s, const RECT& windowRect, const RECT& slotRect) {
        for (LONG y = 0; y < windowRect.bottom - windowRect.top; ++y)
            for (LONG x = 0; x < windowRect.right - windowRect.left; ++x) {
                const LONG wx = windowRect.left + x, wy = windowRect.top + y;
                if (wx < 0 || wy < 0 || wx >= cw_ || wy >= ch_) continue;
                window_[std::size_t(wy) * std::size_t(cw_) + std::size_t(wx)] =
                    slots_[s][std::size_t(slotRect.top + y) * std::size_t(widths_[s]) + std::size_t(slotRect.left + x)];
            }
    }
    void Fill(const RECT& r) {
        for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, ch_); ++y)
            for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, cw_); ++x)
                window_[std::size_t(y) * std::size_t(cw_) + std::size_t(x)] = 0;
    }
    const std::vector<std::uint32_t>& Window() const { return window_; }

private:
    CmdDisplayTest* test_;
    std::int32_t cw_, ch_;
    std::vector<std::uint32_t> slots_[kCmdSlotCount];
    std::int32_t widths_[kCmdSlotCount] = {};
    std::vector<std::uint32_t> window_;
};

// pixman's conversion of the frame rectangle into the pixels of a slot of
// the given depth (32 and 24 bits keep bytes 0 to 2, 16 bits of 5-6-5 or
// 5-5-5 keep the high bits of each channel); empty when pixman has no such
// format.
std::vector<std::uint32_t> PixmanConvert(const Frame* f, const RECT& src, std::int32_t bits,
                                         const MonitorEntry& e) {
    pixman_format_code_t format;
    if (bits == 32) {
        format = PIXMAN_a8r8g8b8;
    } else if (bits == 24) {
        format = PIXMAN_r8g8b8;
    } else if (bits == 16 && !f->encoding16 && e.shifts[0] == 0 && e.shifts[1] == 5) {
        format = e.bitCounts[1] == 6 ? PIXMAN_r5g6b5 : PIXMAN_x1r5g5b5;
    } else {
        return {};
    }
    const int w = src.right - src.left, h = src.bottom - src.top;
    const int stride = ((w * bits / 8) + 3) & ~3;
    std::vector<std::uint32_t> bytes(std::size_t(stride) * std::size_t(h) / 4 + 1);
    pixman_image_t* in = pixman_image_create_bits(PIXMAN_a8r8g8b8, f->width, f->height,
                                                  reinterpret_cast<std::uint32_t*>(f->pixels), f->pitch);
    pixman_image_t* out = pixman_image_create_bits(format, w, h, bytes.data(), stride);
    pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, src.left, src.top, 0, 0, 0, 0, w, h);
    pixman_image_unref(in);
    pixman_image_unref(out);
    std::vector<std::uint32_t> values(std::size_t(w) * std::size_t(h));
    const BYTE* base = reinterpret_cast<const BYTE*>(bytes.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, base + y * stride + x * bits / 8, std::size_t(bits / 8));
            values[std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
        }
    return values;
}

// A random script of commands on three slots, checked after every command:
// the slots against the model (and pixman's conversion of every frame
// rectangle), the window against the model.
void RunScript(CommandBase* test, CommandTransition* t, const Frame* frames[2], unsigned seed, std::string* failure) {
    std::mt19937 rng(seed);
    const std::int32_t cw = t->display->clientWidth, ch = t->display->clientHeight;
    CommandModel model(test, cw, ch);
    auto pick = [&](std::int32_t n) { return std::int32_t(rng() % std::uint32_t(n)); };
    auto rect = [&](std::int32_t w, std::int32_t h) {
        const LONG l = pick(w), tp = pick(h);
        return RECT{l, tp, l + 1 + pick(w - l), tp + 1 + pick(h - tp)};
    };
    const std::int32_t sizes[3][2] = {{cw, ch}, {17, 5}, {1, 1}};
    for (std::int32_t s = 0; s < 3; ++s) {
        DrawCommand c;
        CmdMakeAlloc(&c, s + 2, sizes[s][0], sizes[s][1]);
        if (TransCmdExec(t, c) != 0) return *failure = "alloc", void();
        model.Alloc(s + 2, sizes[s][0], sizes[s][1]);
    }
    for (int step = 0; step < 60 && failure->empty(); ++step) {
        const std::int32_t s = pick(3), sw = sizes[s][0], sh = sizes[s][1];
        DrawCommand c;
        const int kind = pick(4);
        std::string what;
        if (kind == 0) {
            const Frame* f = frames[pick(2)];
            const RECT target = rect(sw, sh);
            const LONG w = std::min<LONG>(target.right - target.left, f->width);
            const LONG h = std::min<LONG>(target.bottom - target.top, f->height);
            const LONG sx = pick(f->width - w + 1), sy = pick(f->height - h + 1);
            const RECT source{sx, sy, sx + w, sy + h};
            CmdMakeFrame(&c, s + 2, f, target, source);
            EXPECT_EQ(TransCmdExec(t, c), 0);
            model.Frame(s + 2, f, source, POINT{target.left, target.top});
            const std::vector<std::uint32_t> want = PixmanConvert(f, source, t->bitsPerPixel, *test->Entry());
            const std::vector<std::uint32_t> got = test->Slot(t, s + 2);
            for (LONG y = 0; y < h && !want.empty(); ++y)
                for (LONG x = 0; x < w; ++x)
                    if (got[std::size_t(target.top + y) * std::size_t(sw) + std::size_t(target.left + x)] !=
                        want[std::size_t(y) * std::size_t(w) + std::size_t(x)])
                        return *failure = "pixman differs at step " + std::to_string(step), void();
            what = "frame";
        } else if (kind == 1) {
            const RECT r = rect(sw, sh);
            CmdMakeClear(&c, s + 2, r);
            EXPECT_EQ(TransCmdExec(t, c), 0);
            model.Clear(s + 2, r);
            what = "clear";
        } else if (kind == 2) {
            const RECT src = rect(sw, sh);
            const LONG x = pick(cw - (src.right - src.left) + 1), y = pick(ch - (src.bottom - src.top) + 1);
            const RECT win{x, y, x + src.right - src.left, y + src.bottom - src.top};
            CmdMakeCopy(&c, s + 2, win, src);
            EXPECT_EQ(TransCmdExec(t, c), 0);
            model.Copy(s + 2, win, src);
            what = "copy";
        } else {
            const RECT r = rect(cw, ch);
            const COLORREF black = 0;
            CmdMakeFill(&c, 0, r, &black);
            EXPECT_EQ(TransCmdExec(t, c), 0);
            model.Fill(r);
            what = "fill";
        }
        if (test->Slot(t, s + 2) != model.Slot(s + 2)) *failure = "slot after " + what + " at step " + std::to_string(step);
        const std::string screen = test->CheckWindow(model.Window());
        if (!screen.empty()) *failure = "window after " + what + " at step " + std::to_string(step) + ": " + screen;
    }
    for (std::int32_t s = 0; s < 3; ++s) {
        DrawCommand c;
        CmdMakeFree(&c, s + 2);
        EXPECT_EQ(TransCmdExec(t, c), 0);
        EXPECT_EQ(t->slots[s + 2], nullptr);
    }
}

TEST_F(CommandBase, DrawCommandsMatchThePixelModelOnEveryLayout) {
    for (const cmdtest::Layout& l : cmdtest::Layouts()) {
        SCOPED_TRACE(l.name);
        Open(l);
        for (std::int32_t encoding16 : {0, 1}) {
            if (encoding16 && entry_->bitsPerPixel != 16) continue;
            const Frame* frames[2] = {NewFrame(23, 19, 3, encoding16), NewFrame(61, 45, 4, encoding16)};
            Probe* t = Begin(9, 7);
            ASSERT_EQ(begun_, 0);
            BlackClient();
            std::string failure;
            RunScript(this, t, frames, 11 + unsigned(encoding16), &failure);
            EXPECT_EQ(failure, "") << "encoding " << encoding16;
            EndProbe();
        }
        Close();
    }
}

// The 24-bit conversion runs through the packer of each processor.
TEST_F(CommandBase, TwentyFourBitFramesConvertAlikeUnderEveryProcessor) {
    host::SetDebuggerPresent(false);
    for (const test::CpuProfile& profile : test::CpuProfiles()) {
        SCOPED_TRACE(profile.name);
        Open(cmdtest::Layouts()[2]);  // bgr24
        test::UseCpuProfile(profile);
        const Frame* frames[2] = {NewFrame(61, 45, 5), NewFrame(40, 30, 6)};
        Probe* t = Begin(9, 7);
        ASSERT_EQ(begun_, 0);
        BlackClient();
        std::string failure;
        RunScript(this, t, frames, 21, &failure);
        EXPECT_EQ(failure, "");
        EndProbe();
        Close();
    }
    test::UseRealCpu();
}

TEST_F(CommandBase, AListStopsAtItsFirstFailure) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(10, 6);
    ASSERT_EQ(begun_, 0);
    DisplayBuffer* first = t->slots[0];
    DrawCommand list[4];
    CmdMakeAlloc(&list[0], 5, 4, 4);
    CmdMakeAlloc(&list[1], 0, 8, 8);   // slot 0 is taken
    CmdMakeAlloc(&list[2], 6, 4, 4);   // never runs
    CmdMakeFree(&list[3], 5);
    EXPECT_EQ(TransCmdRun(t, CommandList{4, list}), 1);
    EXPECT_NE(t->slots[5], nullptr);
    EXPECT_EQ(t->slots[6], nullptr);
    EXPECT_EQ(t->slots[0], first);
    EXPECT_EQ(t->slots[0]->width, 10);
    EXPECT_EQ(TransCmdRun(t, CommandList{1, &list[3]}), 0);
    EXPECT_EQ(TransCmdRun(t, CommandList{1, &list[3]}), 1);  // slot 5 is empty now
    EXPECT_EQ(TransCmdRun(t, CommandList{0, nullptr}), 0);
    DrawCommand odd = list[0];
    odd.type = 6;
    EXPECT_EQ(TransCmdExec(t, odd), 1);
    EXPECT_EQ(t->slots[5], nullptr);
    // Copies and conversions of an empty slot refuse.
    DrawCommand empty[3];
    CmdMakeCopy(&empty[0], 7, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2});
    CmdMakeFrame(&empty[1], 7, from_, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2});
    CmdMakeClear(&empty[2], 7, RECT{0, 0, 2, 2});
    for (const DrawCommand& c : empty) EXPECT_EQ(TransCmdExec(t, c), 1) << c.type;
}

// A buffer that the class's Release missed is freed by End with the table.
TEST_F(CommandBase, EndFreesABufferLeftInASlot) {
    Open(cmdtest::Layouts()[0]);
    const int live = host::DDrawLiveObjects();
    Probe* t = Begin(10, 6);
    ASSERT_EQ(begun_, 0);
    DrawCommand c;
    CmdMakeAlloc(&c, 8, 5, 5);
    ASSERT_EQ(TransCmdExec(t, c), 0);
    EXPECT_GT(host::DDrawLiveObjects(), live);
    EndProbe();
    EXPECT_EQ(host::DDrawLiveObjects(), live);
}

TEST_F(CommandBase, FreeWithoutASlotTableRefuses) {
    Open(cmdtest::Layouts()[0]);
    Transition* t = ProbeCreate(0, 1);
    P(t)->display = &context_;
    DrawCommand c;
    CmdMakeFree(&c, 0);
    EXPECT_EQ(TransCmdExec(P(t), c), 1);
    CmdMakeAlloc(&c, 0, 4, 4);
    EXPECT_EQ(TransCmdExec(P(t), c), 1);
    kProbeClass.Destroy(t);
}

TEST_F(CommandBase, DrawShowsThePreviousStepAndFinishKeepsIt) {
    for (const cmdtest::Layout& l : {cmdtest::Layouts()[0], cmdtest::Layouts()[6]}) {
        SCOPED_TRACE(l.name);
        Open(l);
        Probe* t = Begin(31, 20);
        ASSERT_EQ(begun_, 0);
        BlackClient();
        const std::vector<std::uint32_t> black(std::size_t(Width()) * std::size_t(Height()), 0);
        EXPECT_EQ(TransCmdDraw(t, 3, 0, 1), 1);  // nothing pending yet
        EXPECT_EQ(CheckWindow(black), "");
        EXPECT_EQ(TransCmdDraw(t, 9, 0, 1), 1);
        EXPECT_EQ(CheckWindow(ProbeModel(3)), "");
        // A repaint draws the prepared position, then the pending list is the
        // one the next Draw shows, though Finish rebuilt the storage.
        TransCmdFinish(t, 20);
        EXPECT_EQ(t->finals, std::vector<std::int32_t>{9});
        EXPECT_EQ(CheckWindow(ProbeModel(9)), "");
        BlackClient();
        EXPECT_EQ(TransCmdDraw(t, 31, 0, 1), 1);
        EXPECT_EQ(CheckWindow(ProbeModel(9)), "");
        EXPECT_EQ(TransCmdDraw(t, 31, 1, 1), 0);
        EXPECT_EQ(CheckWindow(ProbeModel(31)), "");
        EXPECT_EQ(t->pending, 0);
        EXPECT_EQ(t->prepared, (std::vector<std::int32_t>{3, 9, 31}));
        // Nothing pending: a final Draw draws nothing, Finish the given position.
        BlackClient();
        EXPECT_EQ(TransCmdDraw(t, 31, 1, 1), 0);
        EXPECT_EQ(CheckWindow(black), "");
        TransCmdFinish(t, 4);
        EXPECT_EQ(CheckWindow(ProbeModel(4)), "");
        TransCmdEnd(probe_);
        EXPECT_EQ(probe_->releases, 1);
        kProbeClass.Destroy(probe_);
        probe_ = nullptr;
        Close();
    }
}

// Without memory to keep the pending commands aside a repaint draws nothing;
// the pending step is still the one the next Draw shows.
TEST_F(CommandBase, FinishWithoutMemorySkipsTheRepaintAndKeepsThePendingStep) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(31, 20);
    ASSERT_EQ(begun_, 0);
    BlackClient();
    const std::vector<std::uint32_t> black(std::size_t(Width()) * std::size_t(Height()), 0);
    TransCmdDraw(t, 9, 0, 1);
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    TransCmdFinish(t, 20);
    host::KernelClearFaults();
    EXPECT_TRUE(t->finals.empty());
    EXPECT_EQ(CheckWindow(black), "");
    EXPECT_EQ(t->pending, 1);
    TransCmdDraw(t, 31, 0, 1);
    EXPECT_EQ(CheckWindow(ProbeModel(9)), "");
}

TEST_F(CommandBase, AFailingFinalStepIsDrawsResult) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(31, 20);
    ASSERT_EQ(begun_, 0);
    EXPECT_EQ(TransCmdDraw(t, 31, 0, 1), 1);
    DrawCommand c;
    CmdMakeFree(&c, 1);
    ASSERT_EQ(TransCmdExec(t, c), 0);  // the first copy of the pending list now fails
    EXPECT_EQ(TransCmdDraw(t, 31, 1, 1), 1);
    EXPECT_EQ(t->pending, 0);
}

TEST_F(CommandBase, LostAndFailingSurfaces) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(31, 20);
    ASSERT_EQ(begun_, 0);
    const int live = host::DDrawLiveObjects();
    DrawCommand c;
    host::DDrawFailOffscreen(1);
    CmdMakeAlloc(&c, 4, 8, 8);
    EXPECT_NE(TransCmdExec(t, c), 0);
    EXPECT_EQ(t->slots[4], nullptr);
    host::DDrawFailLocks(1);
    EXPECT_NE(TransCmdExec(t, c), 0);
    EXPECT_EQ(t->slots[4], nullptr);
    EXPECT_EQ(host::DDrawLiveObjects(), live);
    host::DDrawClearFaults();
    host::DDrawLoseAllSurfaces(false);
    DrawCommand list[3];
    CmdMakeCopy(&list[0], 0, RECT{0, 0, 5, 5}, RECT{0, 0, 5, 5});
    CmdMakeAlloc(&list[1], 9, 4, 4);
    CmdMakeFrame(&list[2], 0, from_, RECT{0, 0, 5, 5}, RECT{0, 0, 5, 5});
    EXPECT_NE(TransCmdRun(t, CommandList{3, list}), 0);
    EXPECT_EQ(t->slots[9], nullptr);
    EXPECT_NE(TransCmdExec(t, list[2]), 0);
    // Steps on lost surfaces draw nothing and end cleanly.
    TransCmdDraw(t, 5, 0, 1);
    TransCmdDraw(t, 31, 0, 1);
    TransCmdDraw(t, 31, 1, 1);
    TransCmdFinish(t, 31);
}

TEST_F(CommandBase, BlackOutFillsTheClientAreaAroundTheRectangle) {
    for (const cmdtest::Layout& l : {cmdtest::Layouts()[0], cmdtest::Layouts()[7]}) {
        SCOPED_TRACE(l.name);
        Open(l);
        Probe* t = Begin(Width(), Height());
        ASSERT_EQ(begun_, 0);
        const RECT cases[] = {{0, 0, Width(), Height()}, {0, 0, 0, 0}, {5, 7, 20, 31}, {-4, 40, 30, 90}, {-9, -9, 99, 99}};
        for (const RECT& keep : cases) {
            TransCmdFinish(t, 0);  // the whole from-frame
            TransCmdBlackOut(t, keep.left, keep.top, keep.right, keep.bottom);
            std::vector<std::uint32_t> model = ProbeModel(0);
            for (LONG y = 0; y < Height(); ++y)
                for (LONG x = 0; x < Width(); ++x)
                    if (!transtest::Inside(keep, x, y)) model[std::size_t(y) * std::size_t(Width()) + std::size_t(x)] = 0;
            EXPECT_EQ(CheckWindow(model), "") << keep.left << "," << keep.top << "," << keep.right << "," << keep.bottom;
        }
        // Without a window nothing is drawn.
        TransCmdFinish(t, 0);
        const HWND window = context_.window;
        context_.window = 0;
        TransCmdBlackOut(t, 0, 0, 0, 0);
        context_.window = window;
        EXPECT_EQ(CheckWindow(ProbeModel(0)), "");
        EndProbe();
        Close();
    }
}

TEST_F(CommandBase, LoadFrameNeedsOffscreenBuffers) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(31, 20);
    ASSERT_EQ(begun_, 0);
    std::vector<std::uint32_t> want;
    for (DWORD w : std::vector<DWORD>(from_->pixels, from_->pixels + 31 * 20)) want.push_back(SlotValue(from_, w));
    EXPECT_EQ(Slot(t, 0), want);
    EXPECT_EQ(TransCmdLoadFrame(t, to_, 31, 20, 0), 1);  // slot taken
}

TEST_F(CommandBase, BandHeightByBackEnd) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(8, 8);
    EXPECT_EQ(TransCmdBandHeight(t), 16);
    EndProbe();
    Close();
    Open(cmdtest::Layouts()[6]);
    Probe* g = Begin(8, 8);
    EXPECT_EQ(TransCmdBandHeight(g), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// The strip gives exactly its rectangle the frame placed at (px, py) and
// black around it, in at most five commands, whatever the placement.
TEST_F(CommandBase, StripDrawsTheFrameAndBlackInItsRectangleOnly) {
    Open(cmdtest::Layouts()[0]);
    Probe* t = Begin(4, 4);
    ASSERT_EQ(begun_, 0);
    const std::int32_t sw = 40, sh = 30;
    DrawCommand c;
    CmdMakeAlloc(&c, 3, sw, sh);
    ASSERT_EQ(TransCmdExec(t, c), 0);
    Frame* f = NewFrame(13, 11, 9);
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    std::vector<std::uint32_t> model(std::size_t(sw) * std::size_t(sh), 0);
    DisplayBuffer* saved = t->slots[0];
    t->slots[0] = t->slots[3];  // the strip draws into slot 0
    for (int k = 0; k < 300; ++k) {
        const int x0 = pick(0, sw), x1 = pick(x0 - 2, sw), y0 = pick(0, sh), y1 = pick(y0 - 2, sh);
        const int px = pick(-15, sw), py = pick(-12, sh);
        const int pw = 13, ph = 11;
        DrawCommand out[5];
        const std::int32_t n = TransCmdStrip(f, x0, y0, x1, y1, px, py, pw, ph, out);
        ASSERT_LE(n, 5);
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].slot, 0);
            if (out[i].type != CmdFrame) continue;
            ASSERT_TRUE(out[i].source.left >= 0 && out[i].source.top >= 0 && out[i].source.right <= pw &&
                        out[i].source.bottom <= ph);
        }
        ASSERT_EQ(TransCmdRun(t, CommandList{n, out}), 0);
        for (int y = std::max(y0, 0); y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const bool picture = x >= px && x < px + pw && y >= py && y < py + ph;
                model[std::size_t(y) * std::size_t(sw) + std::size_t(x)] =
                    picture ? SlotValue(f, f->pixels[(y - py) * f->width + (x - px)]) : 0;
            }
        ASSERT_EQ(Slot(t, 0), model) << k;
    }
    t->slots[0] = saved;
}

// A command whose rectangles reach outside its slot or frame converts and
// clears only the part inside both, and touches nothing else.
TEST_F(CommandBase, RectanglesOutsideTheSlotOrFrameAreCut) {
    Open(cmdtest::Layouts()[2]);  // bgr24: 3-byte rows
    Probe* t = Begin(10, 8);
    ASSERT_EQ(begun_, 0);
    DrawCommand c;
    CmdMakeAlloc(&c, 4, 6, 5);
    ASSERT_EQ(TransCmdExec(t, c), 0);
    std::vector<std::uint32_t> model(30, 0);
    // Source partly outside the frame, target partly outside the slot.
    CmdMakeFrame(&c, 4, from_, RECT{3, -2, 3 + 12, -2 + 12}, RECT{5, 4, 17, 16});
    EXPECT_EQ(TransCmdExec(t, c), 0);
    // What fits: frame columns 5 to 7 of rows 6 and 7 at slot columns 3 to 5 of rows 0 and 1.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            model[std::size_t(y) * 6 + 3 + std::size_t(x)] = SlotValue(from_, from_->pixels[(6 + y) * 10 + 5 + x]);
    EXPECT_EQ(Slot(t, 4), model);
    CmdMakeClear(&c, 4, RECT{-3, 1, 99, 2});
    EXPECT_EQ(TransCmdExec(t, c), 0);
    for (int x = 0; x < 6; ++x) model[6 + std::size_t(x)] = 0;
    EXPECT_EQ(Slot(t, 4), model);
    CmdMakeFree(&c, 4);
    EXPECT_EQ(TransCmdExec(t, c), 0);
}

}  // namespace
