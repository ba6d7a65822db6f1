// The simple and rectangle wipes against a model of their geometry written
// from closed forms (columns, rows, lines stepped by formula, the ratio of
// the two extents as a product instead of an accumulator): every element's
// pixels, the descriptor and the names; and every step drawn through the
// display at 32, 24 and 16 bits with every processor profile, with passes,
// directions, the lead band, a Finish in the middle and the final step. The
// sides of these shapes share pixels, so the model draws each step's list
// the way one stream draws it: by state, then by weight.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "transitions/span/span_wipes_rect.h"
#include "transitions/span/span_wipes_simple.h"
#include "wipe_screen.h"

namespace {

using wipemodel::Elements;
using wipemodel::Stepping;
using wipemodel::WipeRun;

// The pixels of [x0, x1) x [y0, y1) inside the picture; a column or row
// run is the one-pixel-wide case.
void Rect(Elements& e, int x0, int y0, int x1, int y1) {
    std::vector<wipemodel::Point> points;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) points.push_back({x, y});
    e.AddPlain(points);
}
void Column(Elements& e, int x, int y, int n) { Rect(e, x, y, x + 1, y + n); }
void Row(Elements& e, int x, int y, int n) { Rect(e, x, y, x + n, y + 1); }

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
    Elements e(w, h);
    const int big = std::max(w, h);
    if (cls == "LR") {
        for (int x = 0; x < w; ++x) Column(e, x, 0, h);
    } else if (cls == "TB") {
        for (int y = 0; y < h; ++y) Row(e, 0, y, w);
    } else if (cls == "LTRB" || cls == "LBRT") {
        for (int k = 0; k < 2 * big; ++k) {
            const Moved d = Ratio(k, 2 * w, 2 * h);
            if (cls == "LTRB") wipemodel::AddLine(e, d.across, 0, 0, d.down);
            else wipemodel::AddLine(e, 0, h - 1 - d.down, d.across, h - 1);
        }
    } else if (cls == "DoubleLRRL") {
        for (int i = 0; i < w; ++i) {
            Rect(e, i, 0, i + 1, h / 2);
            Rect(e, w - 1 - i, h / 2, w - i, h);
        }
    } else if (cls == "DoubleTBBT") {
        for (int i = 0; i < h; ++i) {
            Rect(e, 0, i, w / 2, i + 1);
            Rect(e, w / 2, h - 1 - i, w, h - i);
        }
    } else if (cls == "DIULLR" || cls == "DILLUR") {
        for (int c = 0; c < big; ++c) {
            const Moved d = Ratio(c, 2 * w, 2 * h);
            if (cls == "DIULLR") {
                wipemodel::AddLine(e, d.across, 0, 0, d.down);
                wipemodel::AddLine(e, w - 1 - d.across, h - 1, w - 1, h - 1 - d.down);
            } else {
                wipemodel::AddLine(e, 0, h - 1 - d.down, d.across, h - 1);
                wipemodel::AddLine(e, w - 1, d.down, w - 1 - d.across, 0);
            }
        }
    } else if (cls == "CloseH") {
        for (int j = 0; j < w / 2; ++j) {
            Column(e, j, 0, h);
            Column(e, w - 1 - j, 0, h);
        }
        if (w % 2) Column(e, w / 2, 0, h);
    } else if (cls == "CloseV") {
        for (int j = 0; j < h / 2; ++j) {
            Row(e, 0, j, w);
            Row(e, 0, h - 1 - j, w);
        }
        if (h % 2) Row(e, 0, h / 2, w);
    } else if (cls == "RectOut") {
        for (int c = 0; c <= big / 2; ++c) {
            const Box b = CentreBox(c, w, h);
            Rect(e, b.left, b.top, b.right + 1, b.top + 1);
            Rect(e, b.left, b.top, b.left + 1, b.bottom + 1);
            Rect(e, b.left, b.bottom, b.right + 1, b.bottom + 1);
            Rect(e, b.right, b.top, b.right + 1, b.bottom + 1);
        }
    } else if (cls == "Diamond") {
        for (int c = 0; c <= big; ++c) {
            const Moved d = Ratio(c, w / 2, h / 2);
            const int cx = w / 2, cy = h / 2, top = cy - d.down, bottom = cy + 1 + d.down;
            const int left = cx - d.across, right = cx + 1 + d.across;
            wipemodel::AddLine(e, cx, top, right, cy);
            wipemodel::AddLine(e, right, cy, cx, bottom);
            wipemodel::AddLine(e, cx, bottom, left, cy);
            wipemodel::AddLine(e, left, cy, cx, top);
        }
    } else if (cls == "CornerOut") {
        for (int c = 0; c < big / 2 + 1; ++c) {
            const Box b = CentreBox(c, w, h);
            Rect(e, 0, b.top, b.left + 1, b.top + 1);       // upper left: inner row
            Rect(e, b.left, 0, b.left + 1, b.top + 1);      // and column
            Rect(e, b.right, b.top, w, b.top + 1);          // upper right: row
            Rect(e, b.right, 0, b.right + 1, b.top);        // column without the row
            Rect(e, 0, b.bottom, b.left, b.bottom + 1);     // lower left: row without the column
            Rect(e, b.left, b.bottom, b.left + 1, h);       // column
            Rect(e, b.right, b.bottom, w, b.bottom + 1);    // lower right
            Rect(e, b.right, b.bottom, b.right + 1, h);
        }
    } else if (cls == "Blinds" || cls == "Billboard") {
        const int t = BandOf(clientWidth, 20), lines = cls == "Blinds" ? h : w;
        for (int j = 0; j < t; ++j)
            for (int r = j; r < lines; r += t) {
                if (cls == "Blinds") Row(e, 0, r, w);
                else Column(e, r, 0, h);
            }
    } else if (cls == "MBlindsTB") {
        for (int r : CascadeOrder(h, BandOf(clientWidth, 40))) Row(e, 0, r, w);
    } else if (cls == "MovingBillBoardLR") {
        for (int c : CascadeOrder(w, BandOf(clientWidth, 40))) Column(e, c, 0, h);
    }
    return e;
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

const std::pair<int, int> kBuildSizes[] = {{1, 1}, {1, 7}, {7, 1},   {2, 2},   {2, 5},   {3, 3},   {5, 4},  {4, 9},
                                           {8, 8}, {31, 17}, {17, 31}, {100, 3}, {3, 100}, {64, 48}, {45, 46}};

// "" when every entry of the built elements holds the new and the old pixel
// word of its place and the row counts add up.
std::string PixelWords(const SpanTransition* t) {
    for (int i = 0; i < t->elementCount; ++i) {
        const StepRunList* e = t->elements[i];
        int k = 0;
        for (int y = 0; y < e->rows; ++y) k += e->rowCounts[y];
        if (k != e->count) return "row counts of element " + std::to_string(i);
        for (int n = 0; n < e->count; ++n)
            if (e->entries[n].newPixel != 2 || e->entries[n].oldPixel != 1) return "pixel words of element " + std::to_string(i);
    }
    return "";
}

TEST(WipeBuild, ElementsDescriptorAndNamesOfEveryClass) {
    for (const WipeCase& c : Cases()) {
        for (auto [direction, variant] : Entries(c)) {
            EXPECT_STREQ(c.cls->GetName(direction, variant), c.names[direction * 2 + variant - 1]);
        }
        for (auto [w, h] : kBuildSizes) {
            for (int clientW : {300, 1024}) {
                SCOPED_TRACE(c.model + " " + std::to_string(w) + "x" + std::to_string(h) + " client " +
                             std::to_string(clientW));
                wipemodel::Offscreen b(c.cls, 0, 1, w, h, clientW, 100);
                ASSERT_EQ(b.result, 0);
                const std::int32_t* d = b.descriptor;
                EXPECT_EQ(Words(d, d + 7), c.words(w, h, clientW));
                EXPECT_EQ(Words(d + 7, d + 11), (Words{0, 0, 0, 0}));
                EXPECT_EQ(b.t->bandWidth, d[DescExtraSteps]);
                EXPECT_EQ(b.t->remapEnabled, 0);
                const Elements want = Expected(c.model, w, h, clientW);
                ASSERT_EQ(wipemodel::CompareElements(b.t, want), "");
                EXPECT_EQ(PixelWords(b.t), "");
                // The last step of a pass leaves no pixel of the old picture.
                std::vector<char> covered(static_cast<std::size_t>(w) * h, 0);
                for (const std::vector<int>& set : want.sets)
                    for (int i : set) covered[static_cast<std::size_t>(i)] = 1;
                EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
            }
        }
    }
}

// Both variants record themselves in the descriptor; pictures without
// pixels are left to another transition.
TEST(WipeBuild, VariantsAndEmptyPictures) {
    for (const WipeCase& c : Cases()) {
        for (auto [direction, variant] : Entries(c)) {
            wipemodel::Offscreen b(c.cls, direction, variant, 9, 4, 300, 100);
            EXPECT_EQ(b.descriptor[DescDirection], direction);
            EXPECT_EQ(b.descriptor[DescTwoPass], variant == 2 ? 1 : 0);
        }
        for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
            wipemodel::Offscreen b(c.cls, 0, 1, w, h, 300, 100);
            EXPECT_EQ(b.result, 1) << c.model << " " << w << "x" << h;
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
        wipemodel::Offscreen b(r.cls, 0, 1, r.w, r.h, r.clientW, 100);
        ASSERT_EQ(b.result, 0);
        EXPECT_EQ(b.t->elementCount, r.steps) << r.cls->GetName(0, 1);
    }
    // The corner cross reaches the upper-left corner pixel in its last
    // cycle, whose first element is that pixel alone.
    wipemodel::Offscreen corner(&kSsCornerOutClass, 0, 1, 800, 600, 800, 100);
    ASSERT_EQ(corner.t->elementCount, 8 * 401);
    const StepRunList* last = corner.t->elements[8 * 400];
    EXPECT_EQ(last->count, 1);
    EXPECT_EQ(last->rowCounts[0], 1);
    EXPECT_EQ(last->entries[0].x, 0);
    // Blinds on a 1024-wide window open bands of 51 rows: rows 0, 51, 102 first.
    wipemodel::Offscreen blinds(&kSsBlindsClass, 0, 1, 400, 120, 1024, 100);
    EXPECT_EQ(blinds.t->bandWidth, 3);
    EXPECT_EQ(blinds.t->elements[1]->entries[0].x, 0);
    EXPECT_EQ(blinds.t->elements[1]->rowCounts[51], 400);
    EXPECT_EQ(blinds.t->elements[3]->rowCounts[1], 400);
    // On an 800 x 600 picture the diagonal's horizontal end moves on every
    // step and its vertical end on three of four.
    wipemodel::Offscreen ltrb(&kSsWipeLTRBClass, 0, 1, 800, 600, 800, 100);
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

// One element as a step list draws it: -2 black, else the weight of the
// new pixel (256 = new, state 0).
struct Drawn {
    int element, weight;
};

class WipeOnScreen : public wipemodel::WipeScreen {
protected:
    // Draws one list on the model picture (-1 old, -2 black, else the weight
    // of the new pixel): as one stream, the new elements first, then the
    // mixed ones by rising weight, then the black ones.
    void Apply(std::vector<Drawn> list) {
        auto rank = [](const Drawn& d) { return d.weight == -2 ? 1000 : d.weight == 256 ? -1 : d.weight; };
        std::stable_sort(list.begin(), list.end(), [&](const Drawn& a, const Drawn& b) { return rank(a) < rank(b); });
        for (const Drawn& d : list)
            for (int i : model_.sets[static_cast<std::size_t>(d.element)]) shown_[static_cast<std::size_t>(i)] = d.weight;
    }
    // The list of the steps from position c to p: the newest band of steps
    // black when the lead band is on. An element listed twice is drawn as
    // its later step says.
    void ApplySteps(int c, int p) {
        const int lead = s_.leadBand ? s_.band : 0;
        std::vector<Drawn> list;
        auto add = [&](int j, bool black) {
            int alpha = 0;
            const int e = s_.ElementOf(j, &alpha);
            if (e < 0) return;
            list.erase(std::remove_if(list.begin(), list.end(), [e](const Drawn& d) { return d.element == e; }),
                       list.end());
            list.push_back({e, black ? -2 : alpha});
        };
        for (int j = std::max(c - lead, 0); j < p - lead; ++j) add(j, false);
        for (int j = std::max(p - lead, 0); j < p; ++j) add(j, true);
        Apply(list);
    }
    // Finish: first the elements the position has not reached, at the
    // weight of the passes behind it, then those it has reached, one pass
    // further.
    void ApplyFinish(int p) {
        const int n = s_.n, pass = p / n;
        int d = s_.direction;
        if (s_.reverse && pass % 2) d = 1 - d;
        const int r = d ? n - 1 - p % n : p % n;
        std::vector<Drawn> behind, reached;
        for (int e = 0; e < n; ++e) {
            const bool covered = d ? e >= r : e < r;
            const int weight = pass >= s_.passes ? 256 : (covered ? pass + 1 : pass) * 256 / s_.passes;
            (covered ? reached : behind).push_back({e, weight});
        }
        Apply(behind);
        Apply(reached);
    }

    // Runs one class from the first to the final step, position by position
    // in strides, comparing every shown step and a Finish in the middle.
    void RunOne(const WipeRun& r, const std::string& model, int stride) {
        const std::string what = wipemodel::Describe(r) + " stride " + std::to_string(stride);
        Begin(r, &s_);
        if (HasFatalFailure()) return;
        model_ = Expected(model, r.w, r.h, context_.clientWidth);
        ASSERT_EQ(s_.n, static_cast<int>(model_.sets.size())) << what;
        const bool wide = Span()->mmx != 0;
        shown_.assign(static_cast<std::size_t>(r.w) * r.h, -1);
        const int last = s_.Last();
        bool finished = false;
        int shownPosition = 0, prepared = 0;
        for (int p = 0;; p = std::min(p + stride, last)) {
            t_->cls->Draw(t_, p, 0, 1);
            if (p > 0) {
                ApplySteps(shownPosition, prepared);
                shownPosition = prepared;
                ASSERT_EQ(ComparePicture(shown_, wide), "") << what << " at position " << shownPosition;
            }
            prepared = p;
            if (!finished && p >= last / 2) {
                finished = true;
                transtest::FillGuard();
                t_->cls->Finish(t_, p);
                // Backwards, Finish counts the element of the position's own
                // step as reached.
                std::vector<int> stepped = shown_;
                std::swap(stepped, shown_);
                ApplySteps(shownPosition, p + s_.direction);
                std::swap(stepped, shown_);
                shown_.assign(shown_.size(), -1);
                ApplyFinish(p);
                ASSERT_EQ(ComparePicture(shown_, wide), "") << what << " Finish at " << p;
                // One pass without a lead band: Finish shows what the steps
                // up to the position show (weight 0 is the old pixel).
                if (s_.passes == 1 && !s_.leadBand) {
                    std::vector<int> finished = shown_;
                    std::replace(finished.begin(), finished.end(), 0, -1);
                    ASSERT_EQ(finished, stepped) << what << " Finish at " << p;
                }
            }
            if (p == last) break;
        }
        t_->cls->Draw(t_, last, 1, 1);
        ApplySteps(shownPosition, last);
        ASSERT_EQ(ComparePicture(shown_, wide), "") << what << " at the end";
        EXPECT_EQ(run_.finalNotShown, 0) << what;
        EXPECT_EQ(CheckScreen(to_), "") << what;
        End();
    }

    // Every registered (direction, variant) of every class at every size,
    // the layouts, processor profiles, strides (one step, three, a sixth of
    // a pass or, coarse, an eighth) and the lead band taking turns.
    void RunAll(const std::vector<std::pair<int, int>>& sizes, bool coarse = false) {
        const host::PixelLayout layouts[] = {host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565,
                                             host::PixelLayout::Bgr24};
        const char* cpus[] = {"portable", "sse", "mmx", "3dnow", "3dnow-family6"};
        int k = 0;
        for (const WipeCase& c : Cases())
            for (auto [direction, variant] : Entries(c))
                for (auto [w, h] : sizes) {
                    const int n = std::max(static_cast<int>(Expected(c.model, w, h, 300).sets.size()), 1);
                    const int stride = std::max(1, coarse ? n / 8 : k % 3 == 0 ? 1 : k % 3 == 1 ? 3 : n / 6);
                    RunOne({c.cls, direction, variant, w, h, layouts[k % 3], cpus[k % 5], k % 2}, c.model, stride);
                    ++k;
                    if (HasFatalFailure()) return;
                }
    }

    Stepping s_;
    Elements model_{0, 0};
    std::vector<int> shown_;
};

TEST_F(WipeOnScreen, EveryStepOfEveryClassAtSmallAndTinySizes) {
    RunAll({{1, 1}, {1, 6}, {6, 1}, {2, 2}, {7, 5}, {4, 4}, {13, 47}});
}

// A picture across both monitors (32 and 16 bits): the model holds on each
// monitor's piece.
TEST_F(WipeOnScreen, PicturesAcrossTwoMonitors) {
    RunAll({{150, 5}}, true);
}

}  // namespace
