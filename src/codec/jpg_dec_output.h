// The organisation of a decoded picture in MCU rows (JpegGeometry) and the
// output stage that receives one frame MCU row of samples and converts it
// into the caller's pixel rows.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_dec_components.h"

struct JpegGeometry {
    // Frame part.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t outputWidth = 0;
    std::int32_t outputHeight = 0;
    std::int32_t maxH = 1;
    std::int32_t maxV = 1;
    std::int32_t mcuWidth = 8;
    std::int32_t mcuHeight = 8;
    std::int32_t outputMcuHeight = 8;   // rows delivered per band
    std::int32_t mcusPerRow = 0;
    std::int32_t mcuRows = 0;
    std::int32_t scale = 1;
    // Scan part.
    std::int32_t scanMcusPerRow = 0;
    std::int32_t scanMcuRows = 0;
    std::int32_t blocksPerScanMcu = 0;
};

// Fills the frame part from the picture size, the scale (1, 4 or 8) and the
// frame components.
void ComputeFrameGeometry(JpegGeometry& g, std::int32_t width, std::int32_t height, std::int32_t scale,
                          const FrameComponentList& frame);
// Fills the scan part for the components of one scan.
void ComputeScanGeometry(JpegGeometry& g, const ScanComponentList& scan);

// Converts n rows of w pixels of one MCU row buffer into output rows.
using OutputConvertFn = void (*)(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows);

class OutputStage {
public:
    // The stage for the frame: layout 3 or 4, else 1046 (1043 and 1022 come
    // from the layout itself); 1000 when no converter exists for the flags.
    OutputStage(const FrameComponentList& frame, const JpegGeometry& g, bool mmx, bool fourByteOutput);

    // The MCU-row buffer the block decoders write into.
    std::uint8_t* Buffer() { return buffer_.data(); }
    // Bytes between sample rows within an MCU and from one MCU to the next.
    std::int32_t RowStride() const { return rowStride_; }
    std::int32_t McuSize() const { return mcuSize_; }
    // Puts rows 0 .. n-1 of the current MCU row into the caller's rows; more
    // than 64 rows deliver nothing.
    void PutRows(std::int32_t n, std::uint8_t** rows) const;

private:
    JpgBuffer<std::uint8_t> buffer_;
    std::int32_t rowStride_ = 0;
    std::int32_t mcuSize_ = 0;
    std::int32_t outputWidth_ = 0;
    OutputConvertFn convert_ = nullptr;
};

// The converters of one MCU row: grey (8 samples per row of each 64-byte
// MCU) and YCbCr (Y, Cb, Cr runs of 8 per row of each 192-byte MCU) to blue,
// green, red.
void ConvertGreyRows(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows);
void ConvertYccRows(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows);
#if defined(__SSE2__)
// ConvertYccRows eight pixels at a time: the same bytes.
void ConvertYccRowsSse2(std::int32_t n, std::int32_t w, const std::uint8_t* mcus, std::uint8_t** rows);
#endif
// One YCbCr sample triple as blue, green, red.
void ConvertYccPixel(std::uint8_t y, std::uint8_t cb, std::uint8_t cr, std::uint8_t* bgr);
