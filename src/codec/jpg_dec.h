// The decoder's plain functions and the records they exchange. Every function
// returns a JpgResult: 1035 on success, the failure code otherwise; no
// exception leaves them.
#pragma once

#include <cstdint>

#include "codec/jpg_result.h"

class JpegDecoder;

// Fills the buffer with up to `length` bytes; a result below 1 ends the data.
using JpgReadFn = std::int32_t (*)(void* context, std::uint8_t* buffer, std::int32_t length);
// Hands over the bytes buffer[start .. start + length); 0 at the end of the data.
using JpgGetBufferFn = std::int32_t (*)(void* context, std::uint8_t** buffer, std::int32_t* start,
                                        std::int32_t* length);
// The decoder is done with a buffer it was handed.
using JpgReleaseBufferFn = void (*)(void* context, std::uint8_t* buffer);

// The 17 settings words, in order.
struct JpgDecSettings {
    std::int32_t lenientLengths = 1;   // 0: a segment length must match its contents exactly
    std::int32_t readBufferSize = 8192;
    std::int32_t scanBufferSize = 8192;
    std::int32_t unused3 = 8192;
    std::int32_t unused4 = 16777216;
    std::int32_t scale = 1;            // 1, 4 or 8
    std::int32_t idctMode = 3;         // 0 to 5; 3 = automatic
    std::int32_t classifyFlag = 0;
    std::int32_t mmx = 0;
    std::int32_t amd3dNow = 0;
    std::int32_t intelSse = 0;
    std::int32_t fourByteOutput = 0;
    std::int32_t resize = 0;
    std::int32_t resizeWidth = 0;
    std::int32_t resizeHeight = 0;
    std::int32_t resizeHint = 0;
    std::int32_t headerOnly = 0;
};

struct JpgComponentInfo {
    std::int32_t id = 0;
    std::int32_t h = 0;
    std::int32_t v = 0;
    std::int32_t quant[64] = {};   // zig-zag order; all 1 until a scan binds the component
};

// The 289 words of the picture description, in order.
struct JpgImageInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t outputWidth = 0;
    std::int32_t outputHeight = 0;
    std::int32_t rowsPerCall = 0;
    std::int32_t bytesPerPixel = 0;
    std::int32_t bytesPerRow = 0;
    std::int32_t colourModel = 0;     // 0 grey, 1 YCbCr, 2 CMYK, 1000 YCCK
    std::int32_t progressive = 0;
    std::int32_t multiScan = 0;
    std::int32_t componentCount = 0;
    JpgComponentInfo components[4] = {};
    std::int32_t mcusPerRow = 0;
    std::int32_t wholeMcusPerRow = 0;
    std::int32_t mcuRows = 0;
    std::int32_t wholeMcuRows = 0;
    std::int32_t jfifPresent = 0;
    std::int32_t jfifMajor = 0;
    std::int32_t jfifMinor = 0;
    std::int32_t densityUnits = 0;
    std::int32_t xDensity = 0;
    std::int32_t yDensity = 0;
};

JpgResult JpgDecCreate(JpegDecoder** handle, void* context, JpgReadFn read);
JpgResult JpgDecCreateFromBuffers(JpegDecoder** handle, void* context, JpgGetBufferFn get,
                                  JpgReleaseBufferFn release);
JpgResult JpgDecDestroy(JpegDecoder* handle);
JpgResult JpgDecGetDefaults(JpgDecSettings* settings);
JpgResult JpgDecSetSettings(JpegDecoder* handle, const JpgDecSettings* settings);
JpgResult JpgDecGetInfo(JpegDecoder* handle, JpgImageInfo* info);
// The next saved COM segment; after the last one a null pointer and length 0,
// then the first again.
JpgResult JpgDecNextComment(JpegDecoder* handle, const std::uint8_t** data, std::int32_t* length);
// The next saved marker segment; after the last one all three are 0.
JpgResult JpgDecNextMarker(JpegDecoder* handle, std::int32_t* code, std::int32_t* length,
                           const std::uint8_t** data);
// Decodes the next band into rows[0 .. rowsPerCall), each of bytesPerRow bytes.
JpgResult JpgDecReadRows(JpegDecoder* handle, std::uint8_t** rows);
JpgResult JpgDecIsDamaged(JpegDecoder* handle, std::int32_t* damaged);
JpgResult JpgDecGetProgress(JpegDecoder* handle, std::int32_t* percent);
JpgResult JpgDecNoOp(JpegDecoder* handle, std::int32_t value);
JpgResult JpgDecReserved1(std::int32_t value);
JpgResult JpgDecReserved2(std::int32_t value);
