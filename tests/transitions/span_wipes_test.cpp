// The simple and rectangle wipes against a model of their geometry written
// from closed forms (columns, rows, lines stepped by formula, the ratio of
// the two extents as a product instead of an accumulator): every element's
// pixels in entry order, the descriptor, and every pixel of every step drawn
// through the display, with passes, directions, the lead band and Finish.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "trans_fixture.h"
#include "transitions/engine.h"
#include "transitions/run.h"
#include "transitions/span_base.h"
#include "transitions/span_wipes_rect.h"
#include "transitions/span_wipes_simple.h"

namespace {

using transtest::TransDisplayTest;

struct Px {
    int x, y;
    bool operator==(const Px&) const = default;
};
using Elements = std::vector<std::vector<Px>>;

// The elements a class should build, pixel by pixel.
class Model {
public:
    Model(int w, int h) : w(w), h(h), taken(static_cast<std::size_t>(w) * h, 0) {}
    // The pixels of [x0, x1) x [y0, y1) inside the picture, row by row.
    void Rect(int x0, int y0, int x1, int y1) {
        std::vector<Px> e;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) e.push_back({x, y});
        out.push_back(e);
    }
    void Column(int x, int y, int n) { Rect(x, y, x + 1, y + n); }
    void Row(int x, int y, int n) { Rect(x, y, x + n, y + 1); }
    // A line from the end point with the smaller y; the minor coordinate
    // after t major steps is the truncated share t x minor / major. Only
    // pixels no earlier line took; straight lines are plain runs.
    void Line(int x0, int y0, int x1, int y1) {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (y0 == y1) return Row(std::min(x0, x1), y0, std::abs(x1 - x0) + 1);
        if (x0 == x1) return Column(x0, y0, y1 - y0 + 1);
        const int dx = std::abs(x1 - x0), dy = y1 - y0, sx = x1 > x0 ? 1 : -1;
        std::vector<Px> e;
        const int steps = std::max(dx, dy);
        for (int t = 0; t <= steps; ++t) {
            const int x = dx > dy ? x0 + sx * t : x0 + sx * (t * dx / dy);
            const int y = dx > dy ? y0 + t * dy / dx : y0 + t;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            char& owned = taken[static_cast<std::size_t>(y) * w + x];
            if (!owned) e.push_back({x, y});
            owned = 1;
        }
        out.push_back(e);
    }
    const int w, h;
    std::vector<char> taken;
    Elements out;
};

// How far each axis has moved after c steps of extents p (horizontal) and q
// (vertical): the longer axis c times, the other in proportion.
struct Moved {
    int across, down;
};
Moved Ratio(int c, int p, int q) {
    if (q < p) return {c, int(std::int64_t{c} * q / p)};
    return {q == 0 ? c : int(std::int64_t{c} * p / q), c};
}

// The sides of the centre box after c steps, held inside the picture.
struct Box {
    int left, right, top, bottom;
};
Box CentreBox(int c, int w, int h) {
    const Moved m = Ratio(c, w / 2, h / 2);
    auto grow = [](int start, int by, int limit) { return start < limit ? std::min(start + by, limit) : start; };
    return {std::max(w / 2 - m.across, 0), grow(w / 2 + 1, m.across, w - 1), std::max(h / 2 - m.down, 0),
            grow(h / 2 + 1, m.down, h - 1)};
}

int BandOf(int clientWidth, int divisor) { return std::max(clientWidth / divisor, 20); }

// The lines of a cascade in order: line r of band r / t comes in cycle
// (r mod t) + r / t, bands in order within a cycle.
std::vector<int> CascadeOrder(int lines, int t) {
    std::vector<int> order(lines);
    for (int r = 0; r < lines; ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [t](int a, int b) {
        const int ca = a % t + a / t, cb = b % t + b / t;
        return ca != cb ? ca < cb : a / t < b / t;
    });
    return order;
}

Elements Expected(const std::string& cls, int w, int h, int clientWidth) {
    Model m(w, h);
    const int big = std::max(w, h);
    if (cls == "LR") {
        for (int x = 0; x < w; ++x) m.Column(x, 0, h);
    } else if (cls == "TB") {
        for (int y = 0; y < h; ++y) m.Row(0, y, w);
    } else if (cls == "LTRB" || cls == "LBRT") {
        for (int k = 0; k < 2 * big; ++k) {
            const Moved d = Ratio(k, 2 * w, 2 * h);
            if (cls == "LTRB") m.Line(d.across, 0, 0, d.down);
            else m.Line(0, h - 1 - d.down, d.across, h - 1);
        }
    } else if (cls == "DoubleLRRL") {
        for (int i = 0; i < w; ++i) {
            m.Rect(i, 0, i + 1, h / 2);
            m.Rect(w - 1 - i, h / 2, w - i, h);
        }
    } else if (cls == "DoubleTBBT") {
        for (int i = 0; i < h; ++i) {
            m.Rect(0, i, w / 2, i + 1);
            m.Rect(w / 2, h - 1 - i, w, h - i);
        }
    } else if (cls == "DIULLR" || cls == "DILLUR") {
        for (int c = 0; c < big; ++c) {
            const Moved d = Ratio(c, 2 * w, 2 * h);
            if (cls == "DIULLR") {
                m.Line(d.across, 0, 0, d.down);
                m.Line(w - 1 - d.across, h - 1, w - 1, h - 1 - d.down);
            } else {
                m.Line(0, h - 1 - d.down, d.across, h - 1);
                m.Line(w - 1, d.down, w - 1 - d.across, 0);
            }
        }
    } else if (cls == "CloseH") {
        for (int j = 0; j < w / 2; ++j) {
            m.Column(j, 0, h);
            m.Column(w - 1 - j, 0, h);
        }
        if (w % 2) m.Column(w / 2, 0, h);
    } else if (cls == "CloseV") {
        for (int j = 0; j < h / 2; ++j) {
            m.Row(0, j, w);
            m.Row(0, h - 1 - j, w);
        }
        if (h % 2) m.Row(0, h / 2, w);
    } else if (cls == "RectOut") {
        for (int c = 0; c <= big / 2; ++c) {
            const Box b = CentreBox(c, w, h);
            m.Rect(b.left, b.top, b.right + 1, b.top + 1);
            m.Rect(b.left, b.top, b.left + 1, b.bottom + 1);
            m.Rect(b.left, b.bottom, b.right + 1, b.bottom + 1);
            m.Rect(b.right, b.top, b.right + 1, b.bottom + 1);
        }
    } else if (cls == "Diamond") {
        for (int c = 0; c <= big; ++c) {
            const Moved d = Ratio(c, w / 2, h / 2);
            const int cx = w / 2, cy = h / 2, top = cy - d.down, bottom = cy + 1 + d.down;
            const int left = cx - d.across, right = cx + 1 + d.across;
            m.Line(cx, top, right, cy);
            m.Line(right, cy, cx, bottom);
            m.Line(cx, bottom, left, cy);
            m.Line(left, cy, cx, top);
        }
    } else if (cls == "CornerOut") {
        for (int c = 0; c < big / 2 + 1; ++c) {
            const Box b = CentreBox(c, w, h);
            m.Rect(0, b.top, b.left + 1, b.top + 1);       // upper left: inner row
            m.Rect(b.left, 0, b.left + 1, b.top + 1);      // and column
            m.Rect(b.right, b.top, w, b.top + 1);          // upper right: row
            m.Rect(b.right, 0, b.right + 1, b.top);        // column without the row
            m.Rect(0, b.bottom, b.left, b.bottom + 1);     // lower left: row without the column
            m.Rect(b.left, b.bottom, b.left + 1, h);       // column
            m.Rect(b.right, b.bottom, w, b.bottom + 1);    // lower right
            m.Rect(b.right, b.bottom, b.right + 1, h);
        }
    } else if (cls == "Blinds" || cls == "Billboard") {
        const int t = BandOf(clientWidth, 20), lines = cls == "Blinds" ? h : w;
        for (int j = 0; j < t; ++j)
            for (int r = j; r < lines; r += t) {
                if (cls == "Blinds") m.Row(0, r, w);
                else m.Column(r, 0, h);
            }
    } else if (cls == "MBlindsTB") {
        for (int r : CascadeOrder(h, BandOf(clientWidth, 40))) m.Row(0, r, w);
    } else if (cls == "MovingBillBoardLR") {
        for (int c : CascadeOrder(w, BandOf(clientWidth, 40))) m.Column(c, 0, h);
    }
    return m.out;
}

// Descriptor words 0 to 6 a class reports after Build.
using Words = std::vector<std::int32_t>;

struct WipeCase {
    std::string model;
    const SpanClass* cls;
    const char* names[4];  // 2 x direction + variant - 1
    std::function<Words(int w, int h, int clientWidth)> words;
};

Words SimpleWords(std::int32_t steps, std::int32_t passMode, std::int32_t band) {
    return {2000, steps, 1, 1, 1, passMode, band};
}

const std::vector<WipeCase>& Cases() {
    static const std::vector<WipeCase> cases = {
        {"LR", &kSsWipeLRClass, {"ssWipeLR", "ssWipeLR2", "ssWipeRL", "ssWipeRL2"},
         [](int w, int, int) { return SimpleWords(w, 4, 2); }},
        {"TB", &kSsWipeTBClass, {"ssWipeTB", "ssWipeTB2", "ssWipeBT", "ssWipeBT2"},
         [](int, int h, int) { return SimpleWords(h, 4, 2); }},
        {"LTRB", &kSsWipeLTRBClass, {"ssWipeLTRB", "ssWipeLTRB2", "ssWipeRBLF", "ssWipeRBLF2"},
         [](int w, int h, int) { return SimpleWords(std::max(2 * w, 2 * h), 2, 2); }},
        {"LBRT", &kSsWipeLBRTClass, {"ssWipeLBRT", "ssWipeLBRT2", "ssWipeRTLB", "ssWipeRTLB2"},
         [](int w, int h, int) { return SimpleWords(std::max(2 * w, 2 * h), 2, 2); }},
        {"DoubleLRRL", &kSsDoubleWipeLRRLClass,
         {"ssDoubleWipeLRRL", "ssDoubleWipeLRRL2", "ssDoubleWipeRLLR", "ssDoubleWipeRLLR2"},
         [](int w, int, int) { return SimpleWords(2 * w, 2, 4); }},
        {"DoubleTBBT", &kSsDoubleWipeTBBTClass,
         {"ssDoubleWipeTBBT", "ssDoubleWipeTBBT2", "ssDoubleWipeBTTB", "ssDoubleWipeBTTB2"},
         [](int, int h, int) { return SimpleWords(2 * h, 2, 4); }},
        {"DIULLR", &kSsWipeDIULLRClass, {"ssWipeDIULLR", "ssWipeDIULLR2", "ssWipeDOULLR", "ssWipeDOULLR2"},
         [](int w, int h, int) { return SimpleWords(std::max(2 * w, 2 * h), 2, 2); }},
        {"DILLUR", &kSsWipeDILLURClass, {"ssWipeDILLUR", "ssWipeDILLUR2", "ssWipeDOLLUR", "ssWipeDOLLUR2"},
         [](int w, int h, int) { return SimpleWords(std::max(2 * w, 2 * h), 2, 2); }},
        {"CloseH", &kSsCloseHClass, {"ssCloseH", "ssCloseH2", "ssOpenH", "ssOpenH2"},
         [](int w, int, int) { return SimpleWords(w, 2, 2); }},
        {"CloseV", &kSsCloseVClass, {"ssCloseV", "ssCloseV2", "ssOpenV", "ssOpenV2"},
         [](int, int h, int) { return SimpleWords(h, 2, 2); }},
        {"RectOut", &kSsRectOutClass, {"ssRectOut", "ssRectOut2", "ssRectIn", "ssRectIn2"},
         [](int w, int h, int) { return Words{2000, 4 * (std::max(w, h) / 2 + 1), 1, 1, 1, 4, 8}; }},
        {"Blinds", &kSsBlindsClass, {"ssBlinds", "ssBlinds2", nullptr, nullptr},
         [](int, int h, int cw) { return Words{1500, h, 0, 0, 1, 2, h / BandOf(cw, 20) + 1}; }},
        {"MBlindsTB", &kSsMBlindsTBClass, {"ssMBlindsTB", nullptr, "ssMBlindsBT", nullptr},
         [](int, int h, int) { return Words{1500, h, 0, 0, 1, 1, 0}; }},
        {"Billboard", &kSsBillboardClass, {"ssBillboard", "ssBillboard2", nullptr, nullptr},
         [](int w, int, int cw) { return Words{1500, w, 0, 0, 1, 2, w / BandOf(cw, 20) + 1}; }},
        {"MovingBillBoardLR", &kSsMovingBillBoardLRClass, {"ssMovingBillBoardLR", nullptr, "ssMovingBillBoardRL", nullptr},
         [](int w, int, int cw) { return Words{1500, w, 0, 0, 1, 1, w / BandOf(cw, 40) + 1}; }},
        {"Diamond", &kSsDiamondClass, {"ssDiamond", "ssDiamond2", nullptr, nullptr},
         [](int w, int h, int) { return Words{2000, 4 * (std::max(w, h) + 1), 0, 1, 1, 2, 4}; }},
        {"CornerOut", &kSsCornerOutClass, {"ssCornerOut", nullptr, "ssCornerIn", nullptr},
         [](int w, int h, int) { return Words{2000, 8 * (std::max(w, h) / 2 + 1), 1, 0, 1, 1, 8}; }},
    };
    return cases;
}

// The (direction, variant) pairs a class is registered with.
std::vector<std::pair<int, int>> Entries(const WipeCase& c) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 4; ++i)
        if (c.names[i]) out.push_back({i / 2, i % 2 + 1});
    return out;
}

// A class built on w x h frames (from pixel 0x10000000 + index, to
// 0x20000000 + index) for a client area, without a display.
struct Built {
    Built(const SpanClass* cls, int direction, int variant, int w, int h, int clientW)
        : fromPixels(static_cast<std::size_t>(w) * h), toPixels(fromPixels.size()) {
        for (std::size_t i = 0; i < fromPixels.size(); ++i) {
            fromPixels[i] = 0x10000000u + DWORD(i);
            toPixels[i] = 0x20000000u + DWORD(i);
        }
        for (Frame* f : {&from, &to}) {
            f->width = w;
            f->height = h;
            f->pitch = w * 4;
            f->bytesPerPixel = 4;
        }
        from.pixels = fromPixels.data();
        to.pixels = toPixels.data();
        display.clientWidth = clientW;
        display.clientHeight = 100;
        t = static_cast<SpanTransition*>(cls->Create(direction, variant));
        t->width = w;
        t->height = h;
        t->from = &from;
        t->to = &to;
        t->display = &display;
        result = cls->Build(t);
    }
    ~Built() {
        SpanFreeElements(t);
        t->cls->Destroy(t);
    }
    std::vector<DWORD> fromPixels, toPixels;
    Frame from, to;
    DisplayContext display;
    SpanTransition* t = nullptr;
    std::int32_t result = -1;
};

// The pixels of an element in entry order; "" or what is wrong with its
// pixel words and row counts.
std::vector<Px> PixelsOf(const StepRunList* e, int w, std::string* fault) {
    std::vector<Px> out;
    int k = 0;
    for (int y = 0; y < e->rows; ++y)
        for (int n = 0; n < e->rowCounts[y]; ++n, ++k) {
            const SpanEntry& entry = e->entries[k];
            out.push_back({entry.x, y});
            if (entry.newPixel != 0x20000000u + DWORD(y * w + entry.x) ||
                entry.oldPixel != 0x10000000u + DWORD(y * w + entry.x))
                *fault = "pixel words at " + std::to_string(entry.x) + "," + std::to_string(y);
        }
    if (k != e->count) *fault = "row counts do not add up";
    return out;
}

const std::pair<int, int> kBuildSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {2, 5}, {3, 3},  {5, 4},   {4, 9},
                                           {8, 8}, {31, 17}, {17, 31}, {100, 3}, {3, 100}, {64, 48}, {45, 46}};

TEST(WipeBuild, ElementsDescriptorAndNamesOfEveryClass) {
    for (const WipeCase& c : Cases()) {
        for (auto [direction, variant] : Entries(c)) {
            EXPECT_STREQ(c.cls->GetName(direction, variant), c.names[direction * 2 + variant - 1]);
        }
        for (auto [w, h] : kBuildSizes) {
            for (int clientW : {300, 1024}) {
                SCOPED_TRACE(c.model + " " + std::to_string(w) + "x" + std::to_string(h) + " client " +
                             std::to_string(clientW));
                Built b(c.cls, 0, 1, w, h, clientW);
                ASSERT_EQ(b.result, 0);
                std::int32_t d[kDescWords];
                c.cls->Describe(b.t, d);
                EXPECT_EQ(Words(d, d + 7), c.words(w, h, clientW));
                EXPECT_EQ(d[DescDirection], 0);
                EXPECT_EQ(d[DescTwoPass], 0);
                EXPECT_EQ(d[DescWantsReduced], 0);
                EXPECT_EQ(d[DescSpare], 0);
                EXPECT_EQ(b.t->bandWidth, d[DescExtraSteps]);
                EXPECT_EQ(b.t->remapEnabled, 0);
                const Elements want = Expected(c.model, w, h, clientW);
                ASSERT_EQ(b.t->elementCount, int(want.size()));
                ASSERT_EQ(b.t->elementCount, d[DescSteps]);
                std::vector<char> covered(static_cast<std::size_t>(w) * h, 0);
                for (int i = 0; i < b.t->elementCount; ++i) {
                    std::string fault;
                    const std::vector<Px> got = PixelsOf(b.t->elements[i], w, &fault);
                    ASSERT_EQ(fault, "") << "element " << i;
                    ASSERT_TRUE(got == want[i]) << "element " << i;
                    for (const Px& p : got) covered[static_cast<std::size_t>(p.y) * w + p.x] = 1;
                }
                // The last step of a pass leaves no pixel of the old picture.
                EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
            }
        }
    }
}

TEST(WipeBuild, WorkedCounts) {
    struct Row {
        const SpanClass* cls;
        int w, h, clientW, steps;
    };
    const Row rows[] = {
        {&kSsWipeLTRBClass, 800, 600, 800, 1600}, {&kSsRectOutClass, 800, 600, 800, 4 * 401},
        {&kSsDiamondClass, 640, 480, 640, 4 * 641}, {&kSsBlindsClass, 1024, 768, 1024, 768},
        {&kSsMBlindsTBClass, 320, 200, 1024, 200},
    };
    for (const Row& r : rows) {
        Built b(r.cls, 0, 1, r.w, r.h, r.clientW);
        ASSERT_EQ(b.result, 0);
        EXPECT_EQ(b.t->elementCount, r.steps) << r.cls->GetName(0, 1);
    }
    // The corner cross reaches the upper-left corner pixel in its last
    // cycle, whose first element is that pixel alone.
    Built corner(&kSsCornerOutClass, 0, 1, 800, 600, 800);
    ASSERT_EQ(corner.t->elementCount, 8 * 401);
    const StepRunList* last = corner.t->elements[8 * 400];
    EXPECT_EQ(last->count, 1);
    EXPECT_EQ(last->rowCounts[0], 1);
    EXPECT_EQ(last->entries[0].x, 0);
    // Blinds on a 1024-wide window open bands of 51 rows: rows 0, 51, 102 first.
    Built blinds(&kSsBlindsClass, 0, 1, 400, 120, 1024);
    EXPECT_EQ(blinds.t->bandWidth, 3);
    EXPECT_EQ(blinds.t->elements[1]->entries[0].x, 0);
    EXPECT_EQ(blinds.t->elements[1]->rowCounts[51], 400);
    EXPECT_EQ(blinds.t->elements[3]->rowCounts[1], 400);
    // On an 800 x 600 picture the diagonal's horizontal end moves on every
    // step and its vertical end on three of four.
    Built ltrb(&kSsWipeLTRBClass, 0, 1, 800, 600, 800);
    for (int k = 2; k < 40; ++k) {  // from the first slanted line
        const StepRunList* e = ltrb.t->elements[k];
        EXPECT_EQ(e->entries[0].x, k);
        int lowest = 0;
        for (int y = 0; y < 600; ++y)
            if (e->rowCounts[y]) lowest = y;
        if (3 * k / 4 > 3 * (k - 1) / 4) {
            EXPECT_EQ(lowest, 3 * k / 4) << k;
        }
    }
}

// The Part's element states of one step list, applied to a model screen.
struct Step {
    int element, state, alpha;
};

// The run parameters an animator hands a class with this descriptor.
void RunParameters(const std::int32_t d[kDescWords], std::int32_t params[kRunParams]) {
    const int passes = d[DescPassMode] == 1 ? 1 : d[DescTwoPass] ? 2 : 1;
    params[ParamPasses] = passes;
    params[ParamReverseOdd] = passes == 2 ? d[DescReverseOdd] : 0;
    params[ParamDirection] = d[DescDirection];
    params[ParamDuration] = -1;
}

// Step j of n elements: the element it draws (-1 after the last pass) and
// its weight: rising through the first of two passes, full in the last.
int StepElement(int j, int n, const std::int32_t params[kRunParams], int* alpha) {
    const int passes = params[ParamPasses], pass = j / n;
    int r = j % n;
    if (params[ParamReverseOdd] && pass % 2) r = n - 1 - r;
    if (params[ParamDirection]) r = n - 1 - r;
    *alpha = pass + 1 >= passes ? 256 : std::min(j * 256 / n, 256);
    return pass < passes ? r : -1;
}

// A mixed frame word as the renderer family mixes it.
DWORD Mix(DWORD fresh, DWORD old, int alpha, bool wide) {
    DWORD out = 0;
    for (int b = 0; b < 32; b += 8) {
        const int n = (fresh >> b) & 0xFF, o = (old >> b) & 0xFF, l = alpha >> 4;
        const int v = wide ? (n * alpha + o * (256 - alpha)) >> 8 : (n * l >> 4) + (o * (16 - l) >> 4);
        out |= DWORD(v) << b;
    }
    return out;
}

class WipeOnDisplay : public TransDisplayTest {
protected:
    // The words the picture shows, drawn list by list: each list's elements
    // in order of state and then weight, as one stream draws them.
    void Apply(std::vector<Step> list) {
        std::stable_sort(list.begin(), list.end(), [](const Step& a, const Step& b) {
            return a.state != b.state ? a.state < b.state : a.alpha < b.alpha;
        });
        for (const Step& s : list)
            for (const Px& p : elements_[s.element]) {
                const std::size_t i = static_cast<std::size_t>(p.y) * w_ + p.x;
                shown_[i] = s.state == 2 ? 0 : s.state == 0 ? to_->pixels[i] : Mix(to_->pixels[i], from_->pixels[i], s.alpha, wide_);
            }
    }
    // The list of a step from position c to p: the newest band steps black
    // when the lead band is on. An element listed twice is drawn as its
    // later step says.
    void ApplySteps(int c, int p) {
        const int n = int(elements_.size()), lead = band_ > 0 && LeadBandFlag == 1 ? band_ : 0;
        std::vector<Step> list;
        auto add = [&](int j, bool black) {
            int alpha = 0;
            const int e = StepElement(j, n, params_, &alpha);
            if (e < 0) return;
            list.erase(std::remove_if(list.begin(), list.end(), [e](const Step& s) { return s.element == e; }),
                       list.end());
            list.push_back(black ? Step{e, 2, 0} : Step{e, alpha == 256 ? 0 : 1, alpha});
        };
        for (int j = std::max(c - lead, 0); j < p - lead; ++j) add(j, false);
        for (int j = std::max(p - lead, 0); j < p; ++j) add(j, true);
        Apply(list);
    }
    // Finish: batches of ten elements in build order, each element new when
    // the position has covered it, else weighted by the passes behind it.
    void ApplyFinish(int p) {
        const int n = int(elements_.size()), passes = params_[ParamPasses], pass = p / n;
        for (int first = 0; first < n; first += 10) {
            std::vector<Step> batch;
            for (int e = first; e < std::min(first + 10, n); ++e) {
                int d = params_[ParamDirection];
                if (params_[ParamReverseOdd] && pass % 2) d = 1 - d;
                const int r = d ? n - 1 - p % n : p % n;
                const bool covered = d ? e >= r : e < r;
                const int alpha = pass >= passes ? 256 : (covered ? pass + 1 : pass) * 256 / passes;
                batch.push_back({e, alpha == 256 ? 0 : 1, alpha});
            }
            Apply(batch);
        }
    }
    std::string Compare(const char* what, int position) const {
        const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
                const MonitorEntry* e = DispFindMonitor(const_cast<DisplayContext*>(&context_), m->handle);
                const COLORREF want = transtest::ShownColour(m, *e, to_, shown_[y * w_ + x]);
                const COLORREF got = m->PixelAt(fx + x, fy + y);
                if (got != want) {
                    char line[128];
                    std::snprintf(line, sizeof line, "%s at position %d: (%d,%d) got %06X want %06X", what, position,
                                  x, y, unsigned(got), unsigned(want));
                    return line;
                }
            }
        return "";
    }

    // Runs one class through the display from the first to the final step,
    // position by position in strides, checking every step and a Finish in
    // the middle; "" when everything matched.
    std::string Run(const WipeCase& c, int direction, int variant, int w, int h, int stride) {
        w_ = w;
        h_ = h;
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        EngShowFrame(from_, &context_, 1, 1);
        Transition* t = c.cls->Create(direction, variant);
        TransitionRun run;
        std::string fault;
        if (t->cls->Begin(t, 0, from_, to_, &context_, &run) != 0) fault = "Begin refused";
        std::int32_t d[kDescWords];
        t->cls->Describe(t, d);
        RunParameters(d, params_);
        t->cls->Configure(t, params_);
        band_ = d[DescExtraSteps];
        elements_ = Expected(c.model, w, h, context_.clientWidth);
        shown_.assign(from_->pixels, from_->pixels + static_cast<std::size_t>(w) * h);
        const int last = d[DescSteps] * params_[ParamPasses] + band_;
        const int finishAt = last / 2;
        bool finished = false;
        int shownPosition = 0, prepared = 0;
        for (int p = 0; fault.empty(); p = std::min(p + stride, last)) {
            t->cls->Draw(t, p, 0, 1);
            if (p > 0) {
                ApplySteps(shownPosition, prepared);
                shownPosition = prepared;
                fault = Compare("step", shownPosition);
            }
            prepared = p;
            if (fault.empty() && !finished && p >= finishAt) {
                finished = true;
                transtest::FillGuard();
                t->cls->Finish(t, p);
                shown_.assign(from_->pixels, from_->pixels + shown_.size());
                ApplyFinish(p);
                fault = Compare("finish", p);
            }
            if (p == last) break;
        }
        if (fault.empty()) {
            t->cls->Draw(t, last, 1, 1);
            ApplySteps(shownPosition, last);
            fault = Compare("final step", last);
            if (fault.empty() && run.finalNotShown) fault = "final step not shown";
            shown_.assign(to_->pixels, to_->pixels + shown_.size());
            if (fault.empty()) fault = Compare("new picture", last);
        }
        t->cls->End(t);
        t->cls->Destroy(t);
        return fault;
    }

    // coarse: strides of an eighth of a pass only.
    void RunAll(const std::vector<std::pair<int, int>>& sizes, bool coarse = false) {
        int round = 0;
        for (const WipeCase& c : Cases())
            for (auto [direction, variant] : Entries(c))
                for (auto [w, h] : sizes) {
                    // Strides of one step, of a few and of a sixth of the
                    // steps; the lead band on in every other round.
                    LeadBandFlag = round % 2;
                    const int n = std::max(int(Expected(c.model, w, h, context_.clientWidth).size()), 1);
                    const int stride =
                        std::max(1, coarse ? n / 8 : round % 3 == 0 ? 1 : round % 3 == 1 ? 3 : n / 6);
                    ++round;
                    EXPECT_EQ(Run(c, direction, variant, w, h, stride), "")
                        << c.cls->GetName(direction, variant) << " " << w << "x" << h << " stride " << stride
                        << " lead band " << LeadBandFlag;
                }
        LeadBandFlag = 0;
    }

    int w_ = 0, h_ = 0, band_ = 0;
    bool wide_ = false;
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    std::int32_t params_[kRunParams] = {};
    Elements elements_;
    std::vector<DWORD> shown_;
};

struct Target {
    host::PixelLayout layout;
    transtest::Cpu cpu;
};

class WipeTargets : public WipeOnDisplay, public ::testing::WithParamInterface<Target> {};

const std::vector<std::pair<int, int>> kSmallSizes = {{1, 1}, {1, 6}, {6, 1}, {7, 5}, {4, 4}, {13, 47}};

TEST_P(WipeTargets, EveryStepOfEveryClassMatchesTheModel) {
    transtest::UseCpu(GetParam().cpu);
    wide_ = GetParam().cpu != transtest::Cpu::NoMmx;
    Start(transtest::TwoMonitors(GetParam().layout, host::PixelLayout::Rgb565), false, false);
    RunAll(kSmallSizes);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, WipeTargets,
    ::testing::Values(Target{host::PixelLayout::Bgrx32, transtest::Cpu::NoMmx},
                      Target{host::PixelLayout::Bgrx32, transtest::Cpu::IntelSse},
                      Target{host::PixelLayout::Rgb565, transtest::Cpu::NoMmx},
                      Target{host::PixelLayout::Rgb565, transtest::Cpu::Amd3dNow},
                      Target{host::PixelLayout::Bgr24, transtest::Cpu::NoMmx}));

// A picture across both monitors (32 and 16 bits): the model holds on each
// monitor's piece.
TEST_F(WipeOnDisplay, PicturesAcrossTwoMonitors) {
    transtest::UseCpu(transtest::Cpu::IntelSse);
    wide_ = true;
    Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565), false, false);
    ASSERT_EQ(MakeFrame(150, 5, 0)->pieceCount, 2);
    RunAll({{150, 5}}, true);
}

}  // namespace
