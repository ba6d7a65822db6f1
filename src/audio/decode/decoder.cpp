#include "audio/decode/decoder.h"

#include "audio/decode/audio_error.h"
#include "audio/decode/wave_decoder.h"

std::int32_t SoundDecoder::Skip(std::uint8_t*, std::int32_t) { return 0; }

DecoderHolder* DecNewHolder() { return AudioNew<DecoderHolder>(); }

void DecFreeHolder(DecoderHolder* holder) {
    if (!holder) return;
    DecCloseHolder(holder);
    delete holder;
}

void DecCloseHolder(DecoderHolder* holder) {
    delete holder->decoder;
    holder->decoder = nullptr;
    delete holder->stream;
    holder->stream = nullptr;
}

void DecGetFormat(DecoderHolder* holder, DecoderFormat* format) {
    DecoderFormatRecord record;
    if (holder->decoder) {
        try {
            holder->decoder->GetFormat(&record);
        } catch (const AudioError&) {
            record.valid = 0;
        }
    }
    format->rate = record.rate;
    format->bits = record.bits;
    format->valid = record.valid;
    format->dataRate = record.dataRate;
    format->channels = record.channels;
}

std::int32_t DecGetMaxBlock(DecoderHolder* holder) {
    return holder->decoder ? holder->decoder->GetMaxBlockBytes() : 0;
}

std::int32_t DecIsAtEnd(DecoderHolder* holder) {
    if (!holder->decoder) return 1;
    try {
        return holder->decoder->IsAtEnd() ? 1 : 0;
    } catch (const AudioError&) {
        return 1;
    }
}

std::int32_t DecDecode(DecoderHolder* holder, void* buffer, std::int32_t* timestamp) {
    *timestamp = -1;
    if (!holder->decoder) return 0;
    try {
        return holder->decoder->Decode(holder->context, buffer, timestamp);
    } catch (const AudioError&) {
        // A decoder that throws cannot go on: it ends here.
        holder->decoder->Close();
        return 0;
    }
}

std::int32_t DecSkip(DecoderHolder* holder, std::int32_t bytes) {
    if (!holder->decoder) return 0;
    try {
        return holder->decoder->Skip(holder->context, bytes);
    } catch (const AudioError&) {
        holder->decoder->Close();
        return 0;
    }
}

void DecGetLength(DecoderHolder* holder, std::int64_t* length) {
    *length = 0;
    if (!holder->decoder) return;
    try {
        *length = holder->decoder->GetLength();
    } catch (const AudioError&) {
        *length = 0;
    }
}

void DecOpenHolder(DecoderHolder* holder, SoundDecoder* decoder, const StreamCallbacks* callbacks,
                   void* user) {
    holder->decoder = decoder;
    holder->stream = nullptr;
    try {
        holder->stream = AudioNew<CallbackStream>(*callbacks, user);
    } catch (const AudioError&) {
    }
    if (!decoder) return;
    try {
        decoder->Open(holder->stream, 1);
    } catch (const AudioError&) {
        decoder->Close();
    }
}

void SndOpenWaveDecoder(DecoderHolder* holder, const StreamCallbacks* callbacks, void* user) {
    DecOpenHolder(holder, AudioNew<WaveDecoder>(), callbacks, user);
}
