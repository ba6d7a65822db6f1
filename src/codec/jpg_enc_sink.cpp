#include "codec/jpg_enc_sink.h"

#include "codec/jpg_enc_common.h"

namespace jpgenc {

void CallbackSink::Allocate(std::int32_t size) {
    if (size < 1) JpgRaise(JpgCode::OutOfRange);
    buffer_.assign(static_cast<std::size_t>(size), 0);
    pos_ = 0;
}

void CallbackSink::Flush() {
    if (buffer_.empty()) return;
    const auto count = static_cast<std::int32_t>(pos_);
    if (write_(context_, buffer_.data(), count) != count) JpgRaise(JpgCode::ShortWrite);
    pos_ = 0;
}

void MemorySink::Replay(ByteSink& target) const {
    for (const auto& block : blocks_) target.PutBytes(block.data(), static_cast<std::int64_t>(block.size()));
}

}  // namespace jpgenc
