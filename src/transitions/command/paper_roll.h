// The page rolls: the new picture arrives wound on a paper roll that rolls
// across the old picture and lays the new picture down flat behind it. The
// roll is a shaded cylinder whose face shows the part of the new picture
// still wound on it. Each step renders the lines (columns, or rows for the
// vertical rolls) that changed since the previous step into slot 0 with the
// roll kernels and copies that band of the slot to the window. The reverse
// classes draw the mirror image, their source lines mirrored too.
#pragma once

#include <cstdint>

#include "transitions/command/command_base.h"
#include "transitions/command/roll_kernels.h"

// One line across the roll: where on the paper it shows and how bright.
struct RollEntry {
    std::int32_t offset;  // paper line = position + offset
    std::int32_t shade;   // 64 at the roll's edges to 256 on its middle line
};

struct PaperTransition : CommandTransition {
    std::int32_t vertical = 0;   // the roll moves across rows
    std::int32_t reverse = 0;    // the mirror image: from the right, or from the bottom
    std::int32_t descriptor[kDescWords] = {};
    DrawCommand command;         // the one copy of a step
    std::int32_t slotWidth = 0, slotHeight = 0;  // larger of client and picture size
    std::int32_t originX = 0, originY = 0;       // the picture's place in the window
    std::int32_t radius = 0;                     // R = slot width / 32
    RollEntry* roll = nullptr;                   // 2R entries
    RollPair* pairs = nullptr;                   // picture width entries (shaded column kernels)
    std::int32_t* offsets = nullptr;             // picture width entries (plain column kernel)
    std::int32_t previousStart = 0;              // first roll line drawn by the previous step
};

// Renders the step at the position into slot 0 and returns its copy list (0
// or 1 command); final draws the whole picture: flat new picture, the roll,
// and the old picture in front of it. Returns 1.
std::int32_t PaperStep(PaperTransition* transition, std::int32_t position, CommandList* list, std::int32_t final);

extern const CommandClass kSsPaperLRClass;
extern const CommandClass kSsPaperRLClass;
extern const CommandClass kSsPaperTBClass;
extern const CommandClass kSsPaperBTClass;
