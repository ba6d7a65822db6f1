// The JPEG encoder's plain interface: the picture descriptor, the settings
// record, the output callback and the twelve entry functions around one
// encoder object. Every function returns a JpgResult code (1035 success).
#pragma once

#include <cstdint>


// Colour models of JpgPictureDesc::colourModel (the JpgColourModel values).
inline constexpr std::int32_t JpgEncGrey = 0;     // one component
inline constexpr std::int32_t JpgEncYcbcr = 1;    // three
inline constexpr std::int32_t JpgEncCmyk = 2;     // four
inline constexpr std::int32_t JpgEncYcck = 1000;  // four

// The picture handed to JpgEncCreate; copied into the encoder.
struct JpgPictureDesc {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t outputWidth = 0;   // with outputHeight: the coded size when both > 0
    std::int32_t outputHeight = 0;
    std::int32_t colourModel = JpgEncYcbcr;
};

// Output callback: context value, bytes, count -> bytes taken. Any count but the
// one offered fails the writing call with 1037.
using JpgWriteFn = std::int32_t (*)(void* context, const std::uint8_t* buffer, std::int32_t length);

// The 284-word settings record, copied in and out whole.
struct JpgEncSettings {
    std::int32_t optimalTables;      // 0
    std::int32_t progressive;        // 1
    std::int32_t separateScans;      // 2
    std::int32_t quality;            // 3
    std::int32_t forceBaseline;      // 4
    std::int32_t transformMode;      // 5: 0 accurate, 1 fast, 3 by quality
    std::int32_t restartOn;          // 6
    std::int32_t restartInterval;    // 7
    std::int32_t intervalInMcus;     // 8
    std::int32_t sinkBufferSize;     // 9
    std::int32_t scanBufferSize;     // 10
    std::int32_t hSampling[4];       // 11..14
    std::int32_t vSampling[4];       // 15..18
    std::int32_t customTable[4][64]; // 19..274, zigzag order
    std::int32_t inputMode;          // 275: 0 pixel rows, 1 stored blocks
    std::int32_t useMmx;             // 276
    std::int32_t customTables;       // 277
    std::int32_t customJfif;         // 278
    std::int32_t jfifMajor;          // 279
    std::int32_t jfifMinor;          // 280
    std::int32_t densityUnits;       // 281
    std::int32_t xDensity;           // 282
    std::int32_t yDensity;           // 283
};
static_assert(sizeof(JpgEncSettings) == 284 * 4, "the settings record is 284 words");

// One band of stored blocks for JpgEncWritePlanes: per component a table of
// pointers to StoredBlock records (see codec/jpg_enc_dct.h), the band's blocks
// of that component row by row.
using JpgStoredBlockTable = const std::uint8_t* const*;

struct JpegEncoder;
using JpgEncHandle = JpegEncoder*;

std::int32_t JpgEncCreate(JpgEncHandle* outHandle, void* context, JpgWriteFn write,
                          const JpgPictureDesc* desc);
std::int32_t JpgEncDestroy(JpgEncHandle handle);
std::int32_t JpgEncResetSampling(JpgEncHandle handle, JpgEncSettings* settings);
std::int32_t JpgEncGetDefaults(JpgEncHandle handle, JpgEncSettings* settings);
std::int32_t JpgEncSetSettings(JpgEncHandle handle, const JpgEncSettings* settings);
// info[0] = rows per band, info[1] = bytes per input row.
std::int32_t JpgEncGetInfo(JpgEncHandle handle, std::int32_t info[2]);
std::int32_t JpgEncSetComment(JpgEncHandle handle, const void* data, std::int32_t length);
std::int32_t JpgEncAddComment(JpgEncHandle handle, const void* data, std::int32_t length);
std::int32_t JpgEncAddMarker(JpgEncHandle handle, std::int32_t marker, const void* data,
                             std::int32_t length);
std::int32_t JpgEncWriteRows(JpgEncHandle handle, const std::uint8_t* const* rows);
std::int32_t JpgEncWritePlanes(JpgEncHandle handle, const JpgStoredBlockTable* planes);
std::int32_t JpgEncGetProgress(JpgEncHandle handle, std::int32_t* percent);
