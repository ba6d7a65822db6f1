// The encoder object behind a handle: sets its pipeline up once from the
// descriptor and the settings, writes the file header, runs the band loop
// and finishes the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_enc.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_quant.h"
#include "codec/jpg_enc_scan.h"
#include "codec/jpg_enc_script.h"
#include "codec/jpg_enc_sink.h"
#include "codec/jpg_enc_source.h"

struct JpegEncoder {
    JpegEncoder(void* context, JpgWriteFn write, const JpgPictureDesc& desc);

    // Set-up on first use; a failed set-up fails every later call with its code.
    void SetUp();
    void WriteRows(const std::uint8_t* const* rows);
    void WritePlanes(const JpgStoredBlockTable* planes);
    std::int32_t Progress();
    // Hands the buffered bytes to the callback (1037 on a short write).
    void FlushOutput() { output.Flush(); }

    JpgPictureDesc descriptor;
    JpgEncSettings settings;
    jpgenc::EncodeGeometry geometry;
    jpgenc::EncComponentList components;
    jpgenc::QuantTables quant;
    std::unique_ptr<jpgenc::SampleSource> source;
    jpgenc::CoefficientStore store;
    jpgenc::ScanScript script;
    RestartCounter restart;
    jpgenc::CallbackSink output;
    std::int32_t transformChoice = 0;
    std::int32_t rowsWritten = 0;
    std::vector<std::unique_ptr<jpgenc::ScanEncoder>> scans;
    std::vector<std::vector<std::uint8_t>> comments;
    struct Marker {
        std::int32_t code;
        std::vector<std::uint8_t> data;
    };
    std::vector<Marker> markers;
    bool setUp = false;
    bool complete = false;
    std::int32_t setUpFailure = 0;
    std::int32_t bandFailure = 0;

private:
    void Build();
    void WriteHeader();
    // A failed band fails every later band call with its code.
    void Band(const std::uint8_t* const* rows, const JpgStoredBlockTable* planes);
    void CodeBand(const std::uint8_t* const* rows, const JpgStoredBlockTable* planes);
};

namespace jpgenc {

// The defaults of the settings record, before the sampling reset.
void DefaultSettings(JpgEncSettings* settings);
// All eight factors 1; YCbCr gets 2x2 for component 0 (4:2:0).
void ResetSampling(std::int32_t colourModel, JpgEncSettings* settings);

}  // namespace jpgenc
