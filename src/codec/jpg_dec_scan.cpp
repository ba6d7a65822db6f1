#include "codec/jpg_dec_scan.h"

#include <algorithm>
#include <cstring>

#include "codec/jpg_dec_tables.h"

namespace {

// Words a corrupt MCU may read past the data before the row check fails it.
constexpr std::size_t kOverrunWords = 2;
constexpr std::size_t kSpareWords = 4;

}  // namespace

void DcPredictors::Setup(const ScanComponentList& scan) {
    indexes_.clear();
    for (std::int32_t i = 0; i < scan.Count(); ++i) indexes_.push_back(scan[static_cast<std::size_t>(i)].index);
    values_.assign(indexes_.size(), 0);
}

void DcPredictors::Reset() { std::fill(values_.begin(), values_.end(), 0); }

std::int32_t* DcPredictors::Lookup(std::int32_t frameIndex) {
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (indexes_[i] == frameIndex) return &values_[i];
    }
    JpgRaise(JpgCode::OutOfRange);
}

ScanDecoder::ScanDecoder(const ScanComponentList& scan, const RestartCounter& restart, ByteSource& source,
                         std::int32_t scanBufferSize, OutputStage* stage, const JpegGeometry& g, bool headerOnly,
                         std::int32_t idctMode, bool mmx) {
    mcusPerRow_ = g.scanMcusPerRow;
    rowsLeft_ = g.scanMcuRows;
    block_ = MakeBlockDecoder(headerOnly || !stage, idctMode, mmx);

    bool owned = false;
    source_ = source.Clone(owned);
    if (owned) ownedSource_.reset(source_);

    const auto blocks = static_cast<std::size_t>(g.blocksPerScanMcu);
    largestPerMcu_ = 64 * blocks;
    capacity_ = std::max(static_cast<std::size_t>(std::max(scanBufferSize, 0) / 4), 256 * blocks);
    words_.assign(capacity_ + largestPerMcu_ + kSpareWords, 0);
    StartReader();

    restart_ = restart;
    state_.idctMode = idctMode;
    predictors_.Setup(scan);

    // Every component that reaches a scan is sampled 1x1: one block per
    // component and scan MCU, at its place in the interleaved MCU.
    records_.resize(static_cast<std::size_t>(scan.Count()));
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const FrameComponent& c = scan[i];
        BlockRecord& r = records_[i];
        r.context = c.context;
        r.predictor = predictors_.Lookup(c.index);
        r.baseOffset = 8 * c.index;
        r.rowStride = stage->RowStride();
        r.mcuAdvance = stage->McuSize();
        r.next = i + 1 < records_.size() ? &records_[i + 1] : nullptr;
    }
}

void ScanDecoder::Step(OutputStage& stage) {
    if (rowsLeft_ <= 0 || mcusPerRow_ <= 0) return;
    for (BlockRecord& r : records_) r.out = stage.Buffer() + r.baseOffset;
    DecodeRow();
    --rowsLeft_;
}

void ScanDecoder::DecodeRow() {
    state_.first = records_.data();
    for (std::int32_t m = 0; m < mcusPerRow_; ++m) {
        if (restart_.Due()) Restart();
        --restart_.countdown;
        if (fillEnd_ < ReadIndex() + largestPerMcu_) Ensure(largestPerMcu_);
        if (block_->DecodeMcu(state_) != 0) JpgRaise(JpgCode::BadHuffmanCode);
        if (ReadIndex() > fillEnd_ + kOverrunWords) JpgRaise(JpgCode::PastSegmentEnd);
    }
}

void ScanDecoder::Restart() {
    ReadRestartMarker(restart_, *source_);
    predictors_.Reset();
    StartReader();
}

void ScanDecoder::StartReader() {
    atMarker_ = false;
    fillEnd_ = 0;
    Fill();
    state_.previous = words_[0];
    state_.current = words_[1];
    state_.readPtr = words_.data() + 2;
    state_.bitOffset = 0;
}

void ScanDecoder::ZeroBeyondFill() {
    // A corrupt MCU at the end of a segment reads zeros, never old words.
    const std::size_t end = std::min(words_.size(), fillEnd_ + largestPerMcu_ + kSpareWords);
    std::fill(words_.begin() + static_cast<std::ptrdiff_t>(fillEnd_), words_.begin() + static_cast<std::ptrdiff_t>(end), 0);
}

void ScanDecoder::Fill() {
    std::uint32_t* cursor = words_.data() + fillEnd_;
    atMarker_ = source_->FillEntropy(cursor, words_.data() + capacity_);
    fillEnd_ = static_cast<std::size_t>(cursor - words_.data());
    if (atMarker_) ZeroBeyondFill();
}

void ScanDecoder::Compact() {
    // Words read past the fill end (zeros at a marker) stay counted.
    const std::size_t read = std::min(ReadIndex(), fillEnd_);
    const std::size_t over = ReadIndex() - read;
    std::memmove(words_.data(), words_.data() + read, (fillEnd_ - read) * sizeof(std::uint32_t));
    fillEnd_ -= read;
    state_.readPtr = words_.data() + over;
    if (atMarker_) ZeroBeyondFill();
}

void ScanDecoder::Ensure(std::size_t n) {
    if (!atMarker_) {
        Compact();
        Fill();
        if (fillEnd_ >= ReadIndex() + n) return;
    }
    if (capacity_ - std::min(capacity_, ReadIndex()) < n) Compact();
}
