// Decoding of one scan: the de-stuffed entropy words, the DC predictors, the
// restart handling, and the block records through which each MCU of the scan
// lands in the output stage's MCU-row buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_buffer.h"
#include "codec/jpg_dec_block.h"
#include "codec/jpg_dec_output.h"
#include "codec/jpg_dec_restart.h"

// One DC predictor per scan component, found by the component's frame index.
class DcPredictors {
public:
    void Setup(const ScanComponentList& scan);
    void Reset();
    std::int32_t* Lookup(std::int32_t frameIndex);   // 1024 when no scan component has it

private:
    std::vector<std::int32_t> values_;
    std::vector<std::int32_t> indexes_;
};

class ScanDecoder {
public:
    // Reads the scan through a clone of `source`; `stage` is null only for a
    // header-only decoder, which has no block decoder (1042).
    ScanDecoder(const ScanComponentList& scan, const RestartCounter& restart, ByteSource& source,
                std::int32_t scanBufferSize, OutputStage* stage, const JpegGeometry& g, bool headerOnly,
                std::int32_t idctMode, bool mmx);

    // Decodes the next frame MCU row of this scan into the stage's buffer.
    void Step(OutputStage& stage);

private:
    void DecodeRow();
    void Restart();
    void StartReader();
    void Fill();
    void Compact();
    void Ensure(std::size_t n);
    void ZeroBeyondFill();
    std::size_t ReadIndex() const { return static_cast<std::size_t>(state_.readPtr - words_.data()); }

    std::int32_t mcusPerRow_ = 0;
    std::int32_t rowsLeft_ = 0;
    JpgBuffer<BlockRecord> records_;
    std::unique_ptr<BlockDecoder> block_;
    RestartCounter restart_;
    McuState state_;
    JpgBuffer<std::uint32_t> words_;
    std::size_t capacity_ = 0;       // words the fills may use
    std::size_t largestPerMcu_ = 0;  // words one MCU may consume
    std::size_t fillEnd_ = 0;
    bool atMarker_ = false;
    DcPredictors predictors_;
    ByteSource* source_ = nullptr;
    std::unique_ptr<ByteSource> ownedSource_;
};
