#include "codec/jpg_enc_scan.h"

#include <algorithm>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_source.h"

namespace jpgenc {

namespace {

// Room one block's records may take in the symbol buffer.
constexpr std::size_t kRecordBytesPerBlock = 512;

}  // namespace

ScanEncoder::ScanEncoder(const ScanSetup& setup, const ScanSpec& spec) : spec_(spec), setup_(setup) {
    restart_ = setup.restart;
    restart_.Reset();
    if (setup.notFirst && !setup.twoPass) {
        memory_ = std::make_unique<MemorySink>();
        output_ = memory_.get();
    } else {
        output_ = setup.mainSink;
    }
    components_.Build(*setup.components, spec);
    EncodeGeometry& g = *setup.geometry;
    g.ComputeScan(components_);
    scanMcuRows_ = rowsLeft_ = g.scanMcuRows;
    rowsPerBand_ = g.scanRowsPerBand;
    columnsPerMcu_ = g.scanColumnsPerMcu;
    mcusPerRow_ = g.scanMcusPerRow;

    tables_.Choose(components_, setup.progressive, spec.ss, spec.ah);
    const bool needDc = !setup.progressive || spec.IsDcFirst();
    const bool needAc = !setup.progressive || spec.ss > 0;
    tables_.AssignTableSets(components_, *setup.quant, setup.transformChoice, needDc, needAc);
    layout_.Build(*setup.components, components_, g, &predictors_);

    pass_ = setup.twoPass ? 1 : 0;
    coder_ = setup.progressive ? CreateProgressive(spec, pass_) : CreateSequential(setup.inputMode, pass_);
    state_.writer = &writer_;
    state_.symbols = &symbols_;
    state_.stored = &stored_;
    state_.ss = spec.ss;
    state_.se = spec.se;
    state_.al = spec.al;
    state_.transformMode = setup.transformChoice;
    state_.transform = CreateTransform(setup.useMmx);
    writer_.Setup(output_, setup.scanBufferSize, g.scanBlocksPerMcu);
    if (setup.twoPass && setup.progressive)
        symbols_.SetReserve(static_cast<std::size_t>(g.scanBlocksPerMcu) * kRecordBytesPerBlock);
    if (setup.twoPass && !setup.progressive)
        stored_.Reserve(static_cast<std::size_t>(scanMcuRows_) * static_cast<std::size_t>(mcusPerRow_) *
                        static_cast<std::size_t>(g.scanBlocksPerMcu));
    fillsStore_ = setup.progressive && spec.IsDcFirst();
    if (!setup.twoPass) WriteHeaders(*output_);
}

void ScanEncoder::WriteHeaders(ByteSink& sink) {
    if (tables_.AnyTable()) {
        sink.PutMarker(0xC4);
        tables_.WriteDht(sink);
    }
    sink.PutMarker(0xDA);
    sink.Put16(6 + 2 * components_.Count());
    components_.WriteScanComponents(sink);
    sink.PutByte(spec_.ss);
    sink.PutByte(spec_.se);
    sink.PutByte(spec_.ah * 16 + spec_.al);
}

void ScanEncoder::Bind(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes) {
    layout_.BindSamples(source);
    layout_.BindCoefficients(store);
    layout_.BindStored(planes);
}

void ScanEncoder::CodeMcuRow() {
    for (std::int32_t m = 0; m < mcusPerRow_; ++m) {
        if (restart_.Due()) {
            if (pass_ != 1) {
                writer_.Finish();
                output_->PutMarker(0xD0 + restart_.nextIndex);
            }
            restart_.Advance();
            std::fill(predictors_.begin(), predictors_.end(), 0);
        }
        --restart_.countdown;
        if (pass_ == 1 && setup_.progressive)
            symbols_.BeginRecord();
        else
            writer_.EnsureRoom();
        coder_->Encode(state_, layout_.Current());
        layout_.Advance();
    }
    layout_.NextRow();
}

void ScanEncoder::Band(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes) {
    if (setup_.progressive)
        Bind(nullptr, store, nullptr);
    else
        Bind(source, nullptr, planes);
    for (std::int32_t r = 0; r < rowsPerBand_ && rowsLeft_ > 0; ++r, --rowsLeft_) CodeMcuRow();
}

void ScanEncoder::FillStore(SampleSource* source, CoefficientStore* store, const JpgStoredBlockTable* planes) {
    if (!fillsStore_) return;
    Bind(source, store, planes);
    for (std::int32_t r = 0; r < rowsPerBand_; ++r) {
        for (std::int32_t n = columnsPerMcu_; n >= 1; --n) {
            const std::int32_t count = (n + mcusPerRow_ - 1) / columnsPerMcu_;
            for (BlockDescriptor& d : layout_.Current()) {
                for (std::int32_t i = 0; i < count; ++i) {
                    TransformBlock(state_, d, setup_.inputMode, d.coefCursor);
                    d.coefCursor += d.coefStep;
                }
            }
            layout_.Advance();
        }
        layout_.NextRow();
    }
}

void ScanEncoder::Finish() {
    if (pass_ == 1) {
        tables_.OptimiseAll();
        WriteHeaders(*output_);
        restart_.Reset();
        pass_ = 2;
        coder_ = setup_.progressive ? CreateProgressive(spec_, pass_) : CreateSequential(setup_.inputMode, pass_);
        std::fill(predictors_.begin(), predictors_.end(), 0);
        layout_.First();
        for (std::int32_t r = 0; r < scanMcuRows_; ++r) CodeMcuRow();
    }
    writer_.Finish();
    if (memory_) memory_->Replay(*setup_.mainSink);
}

}  // namespace jpgenc
