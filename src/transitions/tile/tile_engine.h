// The tile engine: the kind of command transition whose scene is a set of
// tiles (tile_scene.h) moving over the picture. At Begin the class's scene
// script builds the tiles, the old picture goes into slot 0 and the new one
// into slot 1, and every step of the run is computed at once: the tiles'
// pieces at the step's scene time against the pieces on the screen after the
// step before, turned into the few rectangle copies that change the screen
// (a piece that moved is copied from its tile's slot, a place it left shows
// the other picture, or black when tiles of both pictures exist). Draw then
// replays the stored lists; a repeat of the position drawn before needs no
// commands, and any other position that matches no stored step is computed
// live against the pieces on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/command/command_base.h"
#include "transitions/tile/tile_pieces.h"
#include "transitions/tile/tile_scene.h"

// One step of the run as Draw replays it.
struct TileFrame {
    std::int32_t position = 0;         // scene ms
    std::vector<DrawCommand> commands;  // sorted by target top, then left
};

struct TileTransition : CommandTransition {
    std::int32_t params[kRunParams] = {};  // from Configure
    std::int32_t clientWidth = 0, clientHeight = 0;  // at least the picture's
    std::int32_t offsetX = 0, offsetY = 0;  // of the picture in the client area
    TileScene scene;
    std::vector<std::int32_t> ease;    // the scene's easing table, when it has one
    TileList current;                  // the pieces on the screen
    std::vector<DrawCommand> live;     // storage of a step computed live
    bool replay = false;
    std::vector<TileFrame> steps;
    std::size_t nextStep = 0;
    bool slotsMade = false;
    bool shown = false;                // a step was handed to Draw
    std::int32_t shownPosition = 0;    // the last one
    std::int32_t descriptor[kDescWords] = {};
};

// A class's scene script: builds the scene of t.scene (whose size is the
// picture's) and sets descriptor word 1 to its end time, onto which the
// run's duration maps.
using TileScript = void (*)(TileTransition& t);

// Shared slots of every tile class.
Transition* TileCreate(const CommandClass* cls, std::int32_t direction, std::int32_t variant);
void TileDestroy(Transition* transition);
std::int32_t TileBegin(Transition* transition, std::int32_t mode, Frame* from, Frame* to, DisplayContext* display,
                       TransitionRun* run);
void TileEnd(Transition* transition);
void TileDescribe(Transition* transition, std::int32_t descriptor[kDescWords]);
void TileConfigure(Transition* transition, const std::int32_t parameters[kRunParams]);
// Draws the complete state of the last step handed to Draw (else of the
// position) at once: the picture behind the tiles, then every piece.
void TileFinish(Transition* transition, std::int32_t position);
void TileReset(Transition* transition);
std::int32_t TileCommandsAt(Transition* transition, std::int32_t position, CommandList* list);
void TileRelease(Transition* transition);
// Build of a tile class: the default duration 2000 ms, one pass, the scene
// of the script; always 0.
std::int32_t TileBuild(Transition* transition, TileScript script);

// An n-entry table of i x i / n.
std::vector<std::int32_t> TileMakeSquareTable(std::int32_t n);
