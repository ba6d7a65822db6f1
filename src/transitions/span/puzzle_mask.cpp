#include "transitions/span/puzzle_mask.h"

#include <cstring>

const std::uint8_t PuzzleGreys[256] = {
    84,  154, 226, 112, 36,  151, 177, 55,  6,   66,  147, 208, 73,  153, 196, 80,
    189, 229, 122, 174, 46,  199, 107, 157, 27,  104, 214, 134, 17,  251, 119, 39,
    148, 88,  4,   74,  118, 234, 187, 71,  207, 192, 23,  170, 86,  145, 221, 113,
    48,  210, 68,  33,  18,  98,  78,  14,  94,  227, 60,  99,  53,  11,  123, 165,
    57,  136, 169, 31,  65,  142, 237, 121, 197, 161, 38,  3,   32,  76,  185, 242,
    131, 10,  130, 182, 25,  225, 168, 231, 138, 217, 82,  63,  176, 247, 212, 253,
    232, 111, 216, 128, 239, 100, 0,   115, 240, 167, 20,  201, 140, 195, 95,  135,
    173, 245, 146, 81,  198, 243, 62,  191, 255, 220, 116, 249, 224, 125, 8,   35,
    101, 200, 44,  7,   52,  233, 133, 12,  79,  162, 205, 149, 252, 178, 42,  50,
    22,  109, 156, 92,  218, 188, 40,  29,  26,  117, 1,   58,  222, 103, 56,  132,
    28,  163, 97,  179, 120, 213, 61,  90,  89,  202, 69,  181, 106, 143, 19,  87,
    152, 77,  15,  41,  211, 150, 16,  155, 238, 108, 21,  45,  184, 230, 164, 246,
    241, 183, 70,  171, 137, 254, 175, 248, 215, 166, 194, 160, 250, 127, 219, 144,
    110, 235, 75,  2,   85,  193, 96,  203, 124, 5,   126, 236, 223, 244, 72,  190,
    180, 139, 204, 158, 228, 83,  34,  59,  172, 47,  209, 91,  141, 186, 13,  64,
    43,  49,  102, 206, 114, 54,  9,   30,  105, 159, 67,  24,  37,  93,  51,  129,
};

namespace {

// A knob shape: row k + 1 below the anchor gets `length` pixels from the
// anchor's x + offset on.
struct KnobRun {
    std::uint8_t offset, length;
};
struct PuzzleKnob {
    std::int32_t rows;
    KnobRun runs[22];
};

constexpr PuzzleKnob kUp = {18, {{5, 12}, {3, 16}, {2, 18}, {1, 20}, {1, 20}, {0, 22}, {0, 22}, {0, 22}, {0, 22},
                                 {1, 20}, {1, 20}, {2, 18}, {3, 16}, {4, 14}, {5, 12}, {5, 12}, {4, 13}, {2, 16}}};
constexpr PuzzleKnob kDown = {18, {{2, 16}, {4, 13}, {5, 12}, {5, 12}, {4, 14}, {3, 16}, {2, 18}, {1, 20}, {1, 20},
                                   {0, 22}, {0, 22}, {0, 22}, {0, 22}, {1, 20}, {1, 20}, {2, 18}, {3, 16}, {5, 12}}};
constexpr PuzzleKnob kLeftBody = {22, {{5, 4},  {3, 8},  {2, 10}, {1, 12}, {1, 13}, {0, 18}, {0, 18}, {0, 18},
                                       {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18},
                                       {0, 18}, {1, 13}, {1, 12}, {2, 10}, {3, 8},  {5, 4}}};
constexpr PuzzleKnob kLeftNeck = {18, {{0, 0}, {0, 0}, {17, 1}, {17, 1}, {16, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                       {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {17, 1}}};
constexpr PuzzleKnob kRightBody = {22, {{9, 4},  {7, 8},  {6, 10}, {5, 12}, {4, 13}, {0, 18}, {0, 18}, {0, 18},
                                        {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18}, {0, 18},
                                        {0, 18}, {4, 13}, {5, 12}, {6, 10}, {7, 8},  {9, 4}}};
constexpr PuzzleKnob kRightNeck = {18, {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                        {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}}};

// Every anchor the generator uses keeps the shapes inside the picture.
void DrawKnob(Bitmap* mask, const PuzzleKnob& knob, std::int32_t x, std::int32_t y, std::uint8_t grey) {
    for (std::int32_t k = 1; k <= knob.rows; ++k) {
        const KnobRun& run = knob.runs[k - 1];
        std::memset(mask->rows[y + k] + x + run.offset, grey, run.length);
    }
}

void DrawSideKnob(Bitmap* mask, const PuzzleKnob& body, const PuzzleKnob& neck, std::int32_t x, std::int32_t y,
                  std::uint8_t grey) {
    DrawKnob(mask, body, x, y, grey);
    DrawKnob(mask, neck, x, y, grey);
}

}  // namespace

Bitmap* TransBuildPuzzleMask() {
    Bitmap* mask = BitCreate("bitmap8", kPuzzleWidth, kPuzzleHeight, 8);
    if (!mask) return nullptr;
    for (std::int32_t i = 0; i < kPuzzlePieces; ++i) {
        BYTE* first = mask->rows[kPieceHeight * i];
        for (std::int32_t j = 0; j < kPuzzlePieces; ++j)
            std::memset(first + kPieceWidth * j, PuzzleGreys[kPuzzlePieces * i + j], kPieceWidth);
        for (std::int32_t r = 1; r < kPieceHeight; ++r) std::memcpy(mask->rows[kPieceHeight * i + r], first, kPuzzleWidth);
    }
    const std::int32_t last = kPuzzlePieces - 1;
    for (std::int32_t i = 0; i < kPuzzlePieces; ++i) {
        for (std::int32_t j = 0; j < kPuzzlePieces; ++j) {
            const std::uint8_t g = PuzzleGreys[kPuzzlePieces * i + j];
            const std::int32_t x = 25 + kPieceWidth * j, y = 16 + kPieceHeight * i;
            if (j % 2 == 0) {
                if (i > 0) DrawKnob(mask, kUp, x, y - 34, g);
                if (i < last) DrawSideKnob(mask, kRightBody, kRightNeck, x + 35, y, g);
                if (i % 2 == 0 && j > 0) DrawSideKnob(mask, kLeftBody, kLeftNeck, x - 43, y, g);
            } else if (i % 2 == 1) {
                if (j < last) DrawSideKnob(mask, kRightBody, kRightNeck, x + 35, y, g);
            } else {
                if (i > 0) DrawKnob(mask, kUp, x, y - 34, g);
                if (i < last) DrawKnob(mask, kDown, x - 1, y + 33, g);
            }
        }
    }
    return mask;
}
