#include "codec/jpg_enc_sink.h"

#include <algorithm>
#include <cstring>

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

void CallbackSink::PutBlock(const std::uint8_t* data, std::size_t count) {
    if (buffer_.empty()) return ByteSink::PutBlock(data, count);
    while (count > 0) {
        if (pos_ == buffer_.size()) Flush();
        const std::size_t n = std::min(count, buffer_.size() - pos_);
        std::memcpy(buffer_.data() + pos_, data, n);
        pos_ += n;
        data += n;
        count -= n;
    }
}

void MemorySink::Replay(ByteSink& target) const {
    for (const auto& block : blocks_) target.PutBytes(block.data(), static_cast<std::int64_t>(block.size()));
}

}  // namespace jpgenc
