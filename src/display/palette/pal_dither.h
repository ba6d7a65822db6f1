// Error-diffusion dithering of 24-bit rows onto the program palette.
#pragma once

#include <cstdint>

#include "host/base.h"

// The program palette's 256 colours as bytes red, green, blue, 0.
extern BYTE PalColours[256][4];

// One palette index per cell of a 5-bit-per-channel colour space, indexed by
// (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3); never one of the
// duplicate black entries. Built by PalEnsureInverseMap.
extern BYTE PalInverseMap[32768];

// The error shares of an error e (-256 to 255): right, below, below-left and
// below-right (the rest of e).
int PalShareRight(int e);
int PalShareBelow(int e);
int PalShareBelowLeft(int e);
int PalShareBelowRight(int e);

// Fills PalColours from the program colour table and builds the clamp,
// quantiser and share tables. Run once by PalInit.
void PalBuildDitherTables();

// Builds PalInverseMap (and PalColours) on the first call, so that only a run
// that dithers pays for it; returns it.
const BYTE* PalEnsureInverseMap();

// Channels of one error-row entry, in the order of the source bytes: blue, green, red.
struct PalError {
    std::int32_t c[3];
};

// Dithers count source pixels (blue, green, red) to count palette indexes.
// errorRow holds count + 2 entries for the columns -1 to count: the errors the
// previous row left, replaced by the ones for the next row. The caller clears
// it before the first row of a picture.
void PalDitherRow(BYTE* dest, const BYTE* src, std::int32_t count, const BYTE (*palColours)[4],
                  const BYTE* inverseMap, PalError* errorRow);
