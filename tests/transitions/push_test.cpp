// The push transitions stepped on small windows of the headless display: at
// each step the window shows the slot (the old picture, with the new
// picture's strips up to the furthest eased position drawn) rotated by the
// eased offset of the position the previous step prepared; the first step
// shows the old picture, the final one exactly the new picture.
#include <string>

#include "host/kernel/faults.h"
#include "transitions/base/ease.h"
#include "transitions/cmd_fixture.h"
#include "transitions/command/push.h"

namespace {

using cmdtest::CmdDisplayTest;

struct PushCase {
    const CommandClass* cls;
    const char* name;
    bool reverse, vertical, split;
};

const PushCase kPushes[] = {
    {&kSsPushLRClass, "ssPushLR", false, false, false},  {&kSsPushRLClass, "ssPushRL", true, false, false},
    {&kSsPushTBClass, "ssPushTB", false, true, false},   {&kSsPushBTClass, "ssPushBT", true, true, false},
    {&kSsSPushLRClass, "ssSPushLR", false, false, true}, {&kSsSPushRLClass, "ssSPushRL", true, false, true},
    {&kSsSPushTBClass, "ssSPushTB", false, true, true},  {&kSsSPushBTClass, "ssSPushBT", true, true, true},
};

// Equal sizes; odd margins; an odd picture height an odd number of rows
// short of the client (the picture's middle is not the client's); a
// picture larger than the client; a single pixel; tiny windows, one of a
// single pixel and two one pixel across (n = 1: the first step shows the
// new picture).
// Clients of 23 rows still split the copies into two bands under DirectDraw.
const std::vector<cmdtest::Size> kSizes = {{31, 23, 31, 23}, {31, 23, 20, 14}, {31, 22, 20, 15},
                       {31, 23, 36, 26}, {31, 23, 1, 1},   {3, 2, 2, 1},
                       {1, 1, 1, 1},     {5, 1, 2, 1},     {1, 5, 1, 2}};

class Pushes : public CmdDisplayTest {
protected:
    // The window at eased offset p over a slot holding strips up to drawn.
    std::vector<std::uint32_t> PushModel(const PushCase& c, std::int32_t p, std::int32_t drawn) const {
        const std::int32_t cw = std::max(Width(), from_->width), ch = std::max(Height(), from_->height);
        const std::int32_t ox = (cw - from_->width) >> 1, oy = (ch - from_->height) >> 1;
        const std::int32_t extent = c.vertical ? ch : cw;
        return Model([&](std::int32_t x, std::int32_t y) {
            // Along the motion: the window coordinate, the split coordinate
            // of the copies and of the strips.
            const std::int32_t w = c.vertical ? y : x;
            const std::int32_t across = c.vertical ? x : y;
            // One split for the copies and the strips: the picture's middle.
            const std::int32_t split = c.vertical ? ox + (from_->width >> 1) : oy + (from_->height >> 1);
            const bool copyOther = c.split && across >= split;
            const bool copyReverse = c.reverse != copyOther;
            // The slot coordinate the copy shows there.
            const std::int32_t s = copyReverse ? (w < extent - p ? w + p : w - (extent - p))
                                               : (w < p ? extent - p + w : w - p);
            const std::int32_t sx = c.vertical ? x : s, sy = c.vertical ? s : y;
            const bool stripOther = c.split && (c.vertical ? sx : sy) >= split;
            const bool stripReverse = c.reverse != stripOther;
            const std::int32_t along = c.vertical ? sy : sx;
            const bool fresh = stripReverse ? along < drawn : along >= extent - drawn;
            return At(fresh ? to_ : from_, sx, sy, ox, oy);
        });
    }
    std::vector<std::uint32_t> Placed(const Frame* f) const {
        const std::int32_t cw = std::max(Width(), f->width), ch = std::max(Height(), f->height);
        return Model([&](std::int32_t x, std::int32_t y) { return At(f, x, y, (cw - f->width) >> 1, (ch - f->height) >> 1); });
    }

    // Steps the class through every position (and once backwards), checking
    // each step; "" when all match.
    std::string StepThrough(const PushCase& c, const cmdtest::Size& size) {
        from_ = NewFrame(size.pictureW, size.pictureH, 1);
        to_ = NewFrame(size.pictureW, size.pictureH, 2);
        Transition* t = c.cls->Create(0, 1);
        std::string failure;
        if (TransCmdBegin(t, 0, from_, to_, &context_, nullptr) != 0) failure = "Begin failed";
        std::int32_t d[kDescWords];
        c.cls->Describe(t, d);
        const std::int32_t cw = std::max(Width(), size.pictureW), ch = std::max(Height(), size.pictureH);
        const std::int32_t n = c.vertical ? ch : cw;
        if (failure.empty() && (d[DescDuration] != 2000 || d[DescSteps] != n || d[DescPassMode] != 1 ||
                                d[DescClassWord4] != 1 || d[DescTwoPass] != 0))
            failure = "descriptor";
        std::int32_t* ease = EaseBuild(n, &EaseCubic);
        // The step back draws no strip, only copies.
        const std::vector<std::int32_t> positions = cmdtest::StepPositions(n);
        std::int32_t drawn = 0, shownP = -1, shownDrawn = 0;
        for (std::size_t i = 0; i < positions.size() && failure.empty(); ++i) {
            DrawNextFrame(t, positions[i], 0);
            if (shownP >= 0) {
                const std::string screen = CheckWindow(PushModel(c, shownP, shownDrawn));
                if (!screen.empty()) failure = "position " + std::to_string(positions[i - 1]) + ": " + screen;
            } else if (CheckWindow(std::vector<std::uint32_t>(std::size_t(Width()) * std::size_t(Height()), 0)) ==
                       "") {
                failure = "the first Draw drew";  // the guard must still be there
            }
            shownP = ease[positions[i]];
            drawn = std::max(drawn, shownP);
            shownDrawn = drawn;
            if (i == 1 && ease[positions[0]] == 0 && failure.empty()) {
                // The old picture, untouched (a table of n = 1 starts at 1).
                const std::string first = CheckWindow(Placed(from_));
                if (!first.empty()) failure = "first step: " + first;
            }
            if (i == positions.size() / 3 && failure.empty()) {
                // A repaint shows the prepared step at once and keeps it pending.
                c.cls->Finish(t, 0);
                const std::string screen = CheckWindow(PushModel(c, shownP, shownDrawn));
                if (!screen.empty()) failure = "Finish: " + screen;
            }
        }
        return EndSteps(t, n, ease, failure, Placed(to_));
    }

    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
};

TEST_F(Pushes, StepsShowTheSlotRotatedByTheEasedOffset) {
    OnEverySize({cmdtest::Layouts()[0], cmdtest::Layouts()[7]}, kSizes,
                [&](const cmdtest::Layout& l, const cmdtest::Size& size) {
                    for (const PushCase& c : kPushes)
                        EXPECT_EQ(StepThrough(c, size), "") << c.name << " on " << cmdtest::Describe(l, size);
                });
}

TEST_F(Pushes, EveryLayoutEndsOnTheNewPicture) {
    for (const cmdtest::Layout& l : cmdtest::Layouts()) {
        Open(l, cmdtest::ClientOf(kSizes[1]));
        for (const PushCase& c : {kPushes[0], kPushes[7]}) EXPECT_EQ(StepThrough(c, kSizes[1]), "") << c.name << " on " << l.name;
        Close();
    }
}

TEST_F(Pushes, BuildFailsWithoutItsSlot) {
    Open(cmdtest::Layouts()[0]);
    from_ = NewFrame(20, 10, 1);
    to_ = NewFrame(20, 10, 2);
    host::DDrawFailOffscreen(1);
    Transition* t = kSsPushLRClass.Create(0, 1);
    EXPECT_NE(TransCmdBegin(t, 0, from_, to_, &context_, nullptr), 0);
    TransCmdEnd(t);
    kSsPushLRClass.Destroy(t);
}

// Under GDI the slot and the easing table come from the heap: while an
// allocation of Begin fails, Begin refuses and End frees what was made; once
// none fails the push runs as usual.
TEST_F(Pushes, AFailedAllocationOfBeginRefusesCleanly) {
    Open(cmdtest::Layouts()[6], cmdtest::ClientOf(kSizes[1]));
    for (const PushCase& c : {kPushes[0], kPushes[6]}) {
        from_ = NewFrame(kSizes[1].pictureW, kSizes[1].pictureH, 1);
        to_ = NewFrame(kSizes[1].pictureW, kSizes[1].pictureH, 2);
        int refusals = 0;
        for (int skip = 0;; ++skip) {
            ASSERT_LT(skip, 16) << c.name;
            Transition* t = c.cls->Create(0, 1);
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            const std::int32_t begun = TransCmdBegin(t, 0, from_, to_, &context_, nullptr);
            host::KernelClearFaults();
            TransCmdEnd(t);
            c.cls->Destroy(t);
            if (begun == 0) break;
            ++refusals;
        }
        EXPECT_GE(refusals, 2) << c.name;  // the easing table and the slot
        EXPECT_EQ(StepThrough(c, kSizes[1]), "") << c.name;
    }
}

// A slot taller than 500 bands of 16 rows: the copy list of a step still
// holds two copies for every band, down to the slot's last row.
TEST_F(Pushes, TallSlotsCopyEveryBand) {
    Open(cmdtest::Layouts()[0]);
    from_ = NewFrame(3, 8200, 1);
    to_ = NewFrame(3, 8200, 2);
    Transition* t = kSsPushLRClass.Create(0, 1);
    ASSERT_EQ(TransCmdBegin(t, 0, from_, to_, &context_, nullptr), 0);
    CommandList list;
    kSsPushLRClass.CommandsAt(t, Width() / 2, &list);
    ASSERT_EQ(list.count, 2 * ((8200 + 15) / 16));
    EXPECT_EQ(list.commands[list.count - 1].target.bottom, 8200);
    EXPECT_EQ(list.commands[list.count - 1].source.bottom, 8200);
    TransCmdEnd(t);
    kSsPushLRClass.Destroy(t);
}

TEST_F(Pushes, NamesAndFixedParameters) {
    for (const PushCase& c : kPushes) {
        EXPECT_STREQ(c.cls->GetName(0, 1), c.name);
        EXPECT_EQ(c.cls->commandBased, 1);
        EXPECT_EQ(c.cls->MapPosition, nullptr);
    }
}

}  // namespace
