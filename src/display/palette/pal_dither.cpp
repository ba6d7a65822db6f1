// Floyd-Steinberg error diffusion onto the program palette, every step a
// table lookup or an addition.
#include "display/palette/pal_dither.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>

#include "display/palette/palette.h"

BYTE PalColours[256][4];
BYTE PalInverseMap[32768];

namespace {

BYTE gClamp[768];          // v from -256 to 511
std::int32_t gQuant[3][257];  // blue, green, red: the cell bits of v from 0 to 256
std::int32_t gShare[4][512];  // right, below, below-left, below-right for e from -256 to 255

int Share7(int e) { return (7 * e + 56) / 16; }
int Share5(int e) { return (5 * e + 40) / 16; }
int Share3(int e) { return (3 * e + 24) / 16; }

// Cells whose stored index is not the nearest colour under the weighted distance.
void SetStoredCells() {
    static const BYTE kDiagonal[32] = {0,   203, 204, 205, 205, 206, 207, 207, 208, 209, 199,
                                       210, 211, 212, 212, 213, 214, 215, 215, 216, 217, 198,
                                       218, 219, 7,   220, 221, 222, 223, 223, 224, 255};
    for (int k = 0; k < 32; ++k) PalInverseMap[k << 10 | k << 5 | k] = kDiagonal[k];
    for (int k = 0; k < 32; ++k) {
        PalInverseMap[k] = k == 0 ? 0 : k < 4 ? 203 : k < 12 ? 45 : k < 20 ? 4 : k < 28 ? 119 : 252;
    }
}

void FillColours() {
    for (int i = 0; i < 256; ++i) {
        const COLORREF c = PalProgramColour(i);
        PalColours[i][0] = GetRValue(c);
        PalColours[i][1] = GetGValue(c);
        PalColours[i][2] = GetBValue(c);
        PalColours[i][3] = 0;
    }
}

bool IsDuplicateBlack(int i) { return i == 8 || i == 9 || (i >= 239 && i <= 247); }

// The nearest colour of every cell under the weighted distance
// 0.30 dr^2 + 0.59 dg^2 + 0.11 db^2 (in doubles) from the cell's centre, the
// first index winning a tie. The search runs in integers on 100 times the
// distance: distinct integer distances differ by 1, far more than the doubles'
// rounding, so the double minimum is among the integer minima; only a tie in
// integers is settled by the double distances of the tied colours.
void BuildInverseMap() {
    FillColours();  // the same colours PalBuildDitherTables sets, also when it has not run
    // The duplicate blacks sit far outside the colour cube, never the nearest.
    std::int32_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        const bool skip = IsDuplicateBlack(i);
        red[i] = skip ? 1000 : PalColours[i][0];
        green[i] = skip ? 1000 : PalColours[i][1];
        blue[i] = skip ? 1000 : PalColours[i][2];
    }
    std::int32_t dist[256];
    for (int cell = 0; cell < 32768; ++cell) {
        const std::int32_t r = ((cell >> 10) & 31) * 8 + 4, g = ((cell >> 5) & 31) * 8 + 4, b = (cell & 31) * 8 + 4;
        std::int32_t best = INT32_MAX;
        for (int i = 0; i < 256; ++i) {
            const std::int32_t dr = r - red[i], dg = g - green[i], db = b - blue[i];
            dist[i] = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
            best = std::min(best, dist[i]);
        }
        int bestIndex = -1;
        double bestDouble = 0;
        for (int i = 0; i < 256; ++i) {
            if (dist[i] != best) continue;
            const double dr = r - PalColours[i][0], dg = g - PalColours[i][1], db = b - PalColours[i][2];
            const double d = 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
            if (bestIndex < 0 || d < bestDouble) {
                bestDouble = d;
                bestIndex = i;
            }
        }
        PalInverseMap[cell] = BYTE(bestIndex);
    }
    SetStoredCells();
}

}  // namespace

int PalShareRight(int e) { return Share7(e); }
int PalShareBelow(int e) { return Share5(e); }
int PalShareBelowLeft(int e) { return Share3(e); }
int PalShareBelowRight(int e) { return e - Share7(e) - Share5(e) - Share3(e); }

void PalBuildDitherTables() {
    for (int v = -256; v < 512; ++v) gClamp[v + 256] = BYTE(std::clamp(v, 0, 255));
    for (int v = 0; v <= 256; ++v) {
        gQuant[0][v] = v >> 3;
        gQuant[1][v] = (v >> 3) << 5;
        gQuant[2][v] = (v >> 3) << 10;
    }
    for (int e = -256; e < 256; ++e) {
        gShare[0][e + 256] = PalShareRight(e);
        gShare[1][e + 256] = PalShareBelow(e);
        gShare[2][e + 256] = PalShareBelowLeft(e);
        gShare[3][e + 256] = PalShareBelowRight(e);
    }
    FillColours();
}

const BYTE* PalEnsureInverseMap() {
    static std::once_flag built;
    std::call_once(built, BuildInverseMap);
    return PalInverseMap;
}

void PalDitherRow(BYTE* dest, const BYTE* src, std::int32_t count, const BYTE (*palColours)[4],
                  const BYTE* inverseMap, PalError* errorRow) {
    PalError* e = errorRow + 1;  // e[-1] is column -1
    int right[3] = {0, 0, 0};    // s7 of the pixel before
    int pendingS1[3] = {0, 0, 0};
    for (std::int32_t x = 0; x < count; ++x, src += 3) {
        int value[3];
        for (int c = 0; c < 3; ++c) {
            // A carried error outside what the shares can produce (an error row
            // that was not cleared) is held to the clamp table's range.
            const int v = std::clamp(src[c] + e[x].c[c] + right[c], -256, 511);
            e[x].c[c] = pendingS1[c];
            value[c] = gClamp[v + 256];
        }
        // value[] is blue, green, red; the palette is red, green, blue.
        const BYTE index = inverseMap[gQuant[2][value[2]] | gQuant[1][value[1]] | gQuant[0][value[0]]];
        dest[x] = index;
        for (int c = 0; c < 3; ++c) {
            const int err = value[c] - palColours[index][2 - c] + 256;
            e[x - 1].c[c] += gShare[2][err];
            e[x].c[c] += gShare[1][err];
            pendingS1[c] = gShare[3][err];
            right[c] = gShare[0][err];
        }
    }
    if (count > 0) {
        for (int c = 0; c < 3; ++c) e[count].c[c] = pendingS1[c];
    }
}
