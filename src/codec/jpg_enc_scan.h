// One scan of the encoder: its tables, coder, bit writer and block layout;
// codes its share of every band and writes its header, tables and data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_enc_bits.h"
#include "codec/jpg_enc_coders.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_huff.h"
#include "codec/jpg_enc_layout.h"
#include "codec/jpg_dec_restart.h"
#include "codec/jpg_enc_script.h"
#include "codec/jpg_enc_sink.h"

namespace jpgenc {

class CoefficientStore;
class SampleSource;

struct ScanSetup {
    CallbackSink* mainSink = nullptr;
    std::int32_t scanBufferSize = 8192;
    bool notFirst = false;
    bool twoPass = false;
    EncComponentList* components = nullptr;
    const QuantTables* quant = nullptr;
    RestartCounter restart;
    EncodeGeometry* geometry = nullptr;
    std::int32_t inputMode = 0;
    std::int32_t transformChoice = 0;
    std::int32_t useMmx = 0;
    bool progressive = false;
};

class ScanEncoder {
public:
    ScanEncoder(const ScanSetup& setup, const ScanSpec& spec);
    // Codes the scan MCU rows this band covers.
    void Band(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes);
    // Progressive: the DC-first scan transforms the band into the store.
    void FillStore(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes);
    // Remaining output: the emitting pass, the last bits, buffered bytes.
    void Finish();

private:
    void WriteHeaders(ByteSink& sink);
    void CodeMcuRow();
    void Bind(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes);

    ScanSpec spec_;
    ScanSetup setup_;
    std::int32_t rowsPerBand_ = 1, columnsPerMcu_ = 1, mcusPerRow_ = 0, scanMcuRows_ = 0, rowsLeft_ = 0;
    std::unique_ptr<MemorySink> memory_;
    ByteSink* output_ = nullptr;
    std::int32_t pass_ = 0;
    BitWriter writer_;
    SymbolBuffer symbols_;
    StoredCoefficients stored_;
    CoderState state_;
    std::vector<std::int32_t> predictors_;
    McuLayout layout_;
    RestartCounter restart_;
    ScanTables tables_;
    ScanComponentList components_;
    std::unique_ptr<EntropyCoder> coder_;
    bool fillsStore_ = false;
};

}  // namespace jpgenc
