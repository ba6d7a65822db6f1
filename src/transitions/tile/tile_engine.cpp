#include "transitions/tile/tile_engine.h"

#include <algorithm>
#include <new>

#include "transitions/base/engine.h"

namespace {

constexpr std::int32_t kTileBandRows = 4096;

TileTransition& Tiles(Transition* transition) { return *static_cast<TileTransition*>(transition); }

// Copies w x h from (sx, sy) of the slot to (left, top) of the window, in
// bands of at most 4096 rows.
void AppendCopy(std::vector<DrawCommand>& out, std::int32_t slot, LONG left, LONG top, std::int32_t sx,
                std::int32_t sy, std::int32_t w, std::int32_t h) {
    for (std::int32_t band = 0; band < h; band += kTileBandRows) {
        const std::int32_t rows = std::min(kTileBandRows, h - band);
        DrawCommand c;
        CmdMakeCopy(&c, slot, RECT{left, top + band, left + w, top + band + rows},
                    RECT{sx, sy + band, sx + w, sy + band + rows});
        out.push_back(c);
    }
}

bool Mixed(const TileScene& scene) { return scene.showsOld && scene.showsNew; }

// Every tile's piece at the time, later tiles over earlier ones.
TileList PiecesAt(TileTransition& t, std::int32_t time) {
    TileList pieces;
    TilePiece p;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.scene.tiles.size()); ++i)
        if (TilePieceAt(t.scene, i, time, &p)) TileListInsert(pieces, p);
    return pieces;
}

// The old picture's tiles as the run finds them: whole at their own place,
// on the screen already.
void InitialPieces(TileTransition& t) {
    t.current.clear();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.scene.tiles.size()); ++i) {
        const Tile& tile = t.scene.tiles[i];
        if (tile.source == 0) TileListInsert(t.current, TilePiece{i, tile.x, tile.y, tile.w, tile.h, 0, 0, true});
    }
}

// The commands that show one piece: a moved one from its tile's slot, a
// place a tile left from what lies behind it.
void PieceCommands(const TileTransition& t, const TilePiece& piece, std::vector<DrawCommand>& out) {
    const TileScene& scene = t.scene;
    const Tile& tile = scene.tiles[piece.tile];
    const LONG left = t.offsetX + piece.x, top = t.offsetY + piece.y;
    const LONG right = std::min<LONG>(left + piece.w, t.offsetX + scene.width);
    const LONG bottom = std::min<LONG>(top + piece.h, t.offsetY + scene.height);
    if (right <= left || bottom <= top) return;
    if (piece.isStatic && Mixed(scene)) {
        const COLORREF black = 0;
        DrawCommand c;
        CmdMakeFill(&c, 0, RECT{left, top, right, bottom}, &black);
        out.push_back(c);
        return;
    }
    const std::int32_t slot = piece.isStatic ? 1 - tile.source : tile.source;
    const std::int32_t sx = piece.isStatic ? piece.x : tile.x + piece.sx;
    const std::int32_t sy = piece.isStatic ? piece.y : tile.y + piece.sy;
    const std::int32_t w = std::min<std::int32_t>(right - left, scene.width - sx);
    const std::int32_t h = std::min<std::int32_t>(bottom - top, scene.height - sy);
    if (w > 0 && h > 0) AppendCopy(out, slot, left, top, sx, sy, w, h);
}

// The commands that take the screen from the current pieces to those of the
// time, into t.live; the time's pieces become the current ones.
void LiveStep(TileTransition& t, std::int32_t time) {
    TileList fresh = PiecesAt(t, time);
    for (const TilePiece& p : fresh) TileListInsert(t.current, p);
    t.live.clear();
    for (const TilePiece& q : t.current) PieceCommands(t, q, t.live);
    for (TilePiece& p : fresh) p.isStatic = true;
    t.current.swap(fresh);
}

// Every step the animator will ask for, computed now: for draws 0, 1, 2, ...
// at the display's refresh rate and the run's duration, the position the
// animator computes (mapped as it maps it), until the step at the end. Draws
// that repeat the position before them change nothing and store nothing, so
// a run far longer than its scene stores at most one step per permille.
void TilePrecompute(TileTransition& t) {
    std::int64_t rate = EngDisplayOps()->GetRefreshRate(t.display, t.monitorKey);
    if (rate <= 0) rate = 75;
    std::int64_t duration = t.params[ParamDuration] == -1 ? t.descriptor[DescDuration] : t.params[ParamDuration];
    if (duration < 1) duration = 1;
    const std::int64_t span = rate * duration;
    const std::int64_t count = span / 1000 + 1;
    t.steps.clear();
    t.steps.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1001)));
    for (std::int64_t i = 0; i < count;) {
        const std::int64_t permille = std::min<std::int64_t>(1000, i * 1000000 / span);
        auto position = static_cast<std::int32_t>(permille * t.descriptor[DescSteps] / 1000);
        if (t.cls->MapPosition) position = t.cls->MapPosition(&t, position);
        if (t.steps.empty() || position != t.steps.back().position) {
            LiveStep(t, position);
            TileFrame step{position, t.live};
            std::sort(step.commands.begin(), step.commands.end(), [](const DrawCommand& a, const DrawCommand& b) {
                return a.target.top != b.target.top ? a.target.top < b.target.top : a.target.left < b.target.left;
            });
            t.steps.push_back(std::move(step));
        }
        if (permille == 1000) break;
        // The first draw of the next permille.
        i = ((permille + 1) * span + 999999) / 1000000;
    }
    t.nextStep = 0;
}

}  // namespace

std::vector<std::int32_t> TileMakeSquareTable(std::int32_t n) {
    std::vector<std::int32_t> table(static_cast<std::size_t>(std::max(0, n)));
    for (std::int32_t i = 0; i < n; ++i) table[i] = static_cast<std::int32_t>(std::int64_t{i} * i / n);
    return table;
}

Transition* TileCreate(const CommandClass* cls, std::int32_t direction, std::int32_t variant) {
    Transition* transition = TransCmdNew<TileTransition>(cls);
    if (!transition) return nullptr;
    TileTransition& t = Tiles(transition);
    t.descriptor[DescDirection] = direction;
    t.descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    return transition;
}

void TileDestroy(Transition* transition) { TransCmdDelete<TileTransition>(transition); }

std::int32_t TileBuild(Transition* transition, TileScript script) {
    TileTransition& t = Tiles(transition);
    t.scene = TileScene{};
    t.scene.width = t.width;
    t.scene.height = t.height;
    t.descriptor[DescDuration] = 2000;
    t.descriptor[DescClassWord2] = 0;
    t.descriptor[DescReverseOdd] = 0;
    t.descriptor[DescClassWord4] = 1;
    t.descriptor[DescPassMode] = 1;
    try {
        script(t);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

std::int32_t TileBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                       TransitionRun* run) {
    TileTransition& t = Tiles(transition);
    t.mode = mode;
    t.ease.clear();
    t.current.clear();
    t.steps.clear();
    t.shown = false;
    if (const std::int32_t r = TransCmdBegin(transition, mode, from, to, display, run)) return r;
    const std::int32_t W = t.width, H = t.height;
    t.clientWidth = std::max(display->clientWidth, W);
    t.clientHeight = std::max(display->clientHeight, H);
    t.offsetX = (t.clientWidth - W) >> 1;
    t.offsetY = (t.clientHeight - H) >> 1;
    DrawCommand slots[4];
    CmdMakeAlloc(&slots[0], 0, W, H);
    CmdMakeFrame(&slots[1], 0, from, RECT{0, 0, W, H}, RECT{0, 0, W, H});
    CmdMakeAlloc(&slots[2], 1, W, H + t.offsetY);
    CmdMakeFrame(&slots[3], 1, to, RECT{0, 0, W, H}, RECT{0, 0, W, H});
    const std::int32_t r = TransCmdRun(&t, CommandList{4, slots});
    t.slotsMade = true;
    if (r) return r;
    try {
        InitialPieces(t);
        TilePrecompute(t);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void TileEnd(Transition* transition) {
    TileTransition& t = Tiles(transition);
    if (t.slotsMade) {
        TransCmdFreeSlots(&t, 2);
        t.slotsMade = false;
    }
    t.scene = TileScene{};
    t.current = TileList{};
    t.live = std::vector<DrawCommand>{};
    t.steps = std::vector<TileFrame>{};
    t.ease = std::vector<std::int32_t>{};
    TransCmdEnd(transition);
}

void TileDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    std::copy_n(Tiles(transition).descriptor, kDescWords, descriptor);
}

void TileConfigure(Transition* transition, const std::int32_t parameters[kRunParams]) {
    std::copy_n(parameters, kRunParams, Tiles(transition).params);
}

std::int32_t TileCommandsAt(Transition* transition, std::int32_t position, CommandList* list) {
    TileTransition& t = Tiles(transition);
    if (t.nextStep < t.steps.size() && t.steps[t.nextStep].position == position) {
        std::vector<DrawCommand>& commands = t.steps[t.nextStep++].commands;
        *list = CommandList{static_cast<std::int32_t>(commands.size()), commands.data()};
    } else if (t.shown && position == t.shownPosition) {
        // The position handed out last, again: the screen shows it once that
        // list has run.
        *list = CommandList{};
    } else {
        try {
            LiveStep(t, position);
        } catch (const std::bad_alloc&) {
            t.live.clear();
        }
        *list = CommandList{static_cast<std::int32_t>(t.live.size()), t.live.data()};
    }
    t.shown = true;
    t.shownPosition = position;
    return 1;
}

void TileFinish(Transition* transition, std::int32_t position) {
    TileTransition& t = Tiles(transition);
    EngDisplayOps()->TrackClientRect(t.display);
    const std::int32_t time = t.shown ? t.shownPosition : position;
    const TileScene& scene = t.scene;
    const RECT picture{t.offsetX, t.offsetY, t.offsetX + scene.width, t.offsetY + scene.height};
    std::vector<DrawCommand> out;
    try {
        if (Mixed(scene)) {
            const COLORREF black = 0;
            DrawCommand c;
            CmdMakeFill(&c, 0, picture, &black);
            out.push_back(c);
        } else {
            AppendCopy(out, scene.showsNew ? 0 : 1, picture.left, picture.top, 0, 0, scene.width, scene.height);
        }
        for (const TilePiece& p : PiecesAt(t, time)) PieceCommands(t, p, out);
    } catch (const std::bad_alloc&) {
        return;
    }
    TransCmdRun(&t, CommandList{static_cast<std::int32_t>(out.size()), out.data()});
    TransCmdBlackOut(&t, picture.left, picture.top, picture.right, picture.bottom);
}

void TileReset(Transition* transition) {
    try {
        InitialPieces(Tiles(transition));
    } catch (const std::bad_alloc&) {
    }
}

void TileRelease(Transition*) {}
