#include "codec/jpg_glue_decode.h"

#include <new>
#include <vector>

#include "codec/jpg_dec.h"
#include "display/low/cpu_caps.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "platform/util.h"

namespace {

constexpr std::int32_t kProbeOffsets[] = {54, 128, 158, 162, 666, 668, 669, 670, 671, 672, 679, 724, 726, 854, 2780, 4294};

int ProbeScore(std::int32_t offset) {
    if (offset == 54) return 91;
    if (offset <= 726) return 80;
    if (offset == 854) return 70;
    return 60;
}

bool IsJpegStart(const std::uint8_t b[4]) { return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] >= 0xC0; }

// The reduction asked for a box: scale and resize size.
struct BoxRequest {
    std::int32_t scale = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

BoxRequest FitBox(const JpgImageInfo& info, std::int32_t boxWidth, std::int32_t boxHeight) {
    BoxRequest r;
    r.width = UtilFitSize(info.width, info.height, boxWidth, boxHeight, 0);
    r.height = UtilFitSize(info.width, info.height, boxWidth, boxHeight, 1);
    if (r.width <= info.width / 8 && r.height <= info.height / 8) {
        r.scale = 8;
    } else if (r.width <= info.width / 4 && r.height <= info.height / 4) {
        r.scale = 4;
    }
    return r;
}

// Owns the decoder of one decode attempt.
struct DecoderHandle {
    JpegDecoder* decoder = nullptr;
    ~DecoderHandle() { JpgDecDestroy(decoder); }
};

// Owns the bitmap until it is handed out.
struct BitmapHandle {
    Bitmap* bitmap = nullptr;
    ~BitmapHandle() { BitDestroy(bitmap); }
    Bitmap* Release() {
        Bitmap* b = bitmap;
        bitmap = nullptr;
        return b;
    }
};

// The outcome of one attempt: the bitmap, or the code that refused it.
struct Attempt {
    Bitmap* bitmap = nullptr;
    JpgResult refusal = JpgCode::Ok;
};

bool Refused(JpgResult r) { return r == JpgCode::ResizeRefused || r == JpgCode::BadScale; }

Attempt DecodeAttempt(FileStream* stream, bool box, std::int32_t boxWidth, std::int32_t boxHeight) {
    // Failures other than a refused reduction are not retried.
    const Attempt failed{nullptr, JpgCode::NoMemory};
    DecoderHandle d;
    if (JpgDecCreate(&d.decoder, stream, JpgReadCallback) != JpgCode::Ok) return failed;

    JpgDecSettings s;
    JpgDecGetDefaults(&s);
    s.scale = 1;
    s.idctMode = 3;
    JpgImageInfo info;
    if (JpgDecSetSettings(d.decoder, &s) != JpgCode::Ok || JpgDecGetInfo(d.decoder, &info) != JpgCode::Ok) {
        return failed;
    }
    if (info.componentCount > 3) return failed;

    // An empty picture has nothing to reduce.
    box = box && info.width > 0 && info.height > 0;
    JpgDecGetDefaults(&s);
    s.scale = 1;
    if (box) {
        const BoxRequest r = FitBox(info, boxWidth, boxHeight);
        s.scale = r.scale;
        s.resize = 1;
        s.resizeWidth = r.width;
        s.resizeHeight = r.height;
    }
    CpuCaps caps;
    CpuGetCaps(&caps);
    s.mmx = static_cast<std::int32_t>(caps.Word(3));
    s.amd3dNow = static_cast<std::int32_t>(caps.Word(4));
    s.intelSse = static_cast<std::int32_t>(caps.Word(6));
    s.idctMode = (s.mmx && s.scale == 1) ? 0 : 3;
    s.classifyFlag = 1;
    s.resizeHint = box ? 1 : 0;
    JpgResult r = JpgDecSetSettings(d.decoder, &s);
    if (r != JpgCode::Ok) return Attempt{nullptr, r};
    if (JpgDecGetInfo(d.decoder, &info) != JpgCode::Ok) return failed;

    // The size is checked in 64 bits before any allocation.
    const std::int64_t bytes = std::int64_t{info.outputWidth} * info.outputHeight * (info.componentCount < 3 ? 1 : 3);
    if (bytes > static_cast<std::int64_t>(kBitMaxBytes)) return failed;
    BitmapHandle bmp;
    bmp.bitmap = BitCreate("jpeg", info.outputWidth, info.outputHeight, info.componentCount < 3 ? 8 : 24);
    if (!bmp.bitmap || info.rowsPerCall <= 0) return failed;

    // The decoder writes each band straight into the bitmap's rows; pointers
    // past the last row go to a spare row it never fills.
    std::vector<std::uint8_t> spare(static_cast<std::size_t>(info.bytesPerRow) + 8);
    std::vector<std::uint8_t*> band(static_cast<std::size_t>(info.rowsPerCall));
    for (std::int32_t start = 0; start < info.outputHeight; start += info.rowsPerCall) {
        for (std::int32_t i = 0; i < info.rowsPerCall; ++i) {
            band[static_cast<std::size_t>(i)] = start + i < info.outputHeight ? bmp.bitmap->rows[start + i] : spare.data();
        }
        r = JpgDecReadRows(d.decoder, band.data());
        if (r != JpgCode::Ok) return Attempt{nullptr, r};
    }
    return Attempt{bmp.Release(), JpgCode::Ok};
}

// One attempt; no exception leaves the glue.
Attempt DecodeOnce(FileStream* stream, bool box, std::int32_t boxWidth, std::int32_t boxHeight) {
    try {
        return DecodeAttempt(stream, box, boxWidth, boxHeight);
    } catch (const std::bad_alloc&) {
        return Attempt{nullptr, JpgCode::NoMemory};
    }
}

}  // namespace

int JpgInit() { return 0; }

int JpgShutdown() { return 0; }

std::int32_t JpgReadCallback(void* context, std::uint8_t* buffer, std::int32_t length) {
    return StreamRead(static_cast<FileStream*>(context), buffer, length);
}

int JpgProbeStream(FileStream* stream) {
    if (!stream || !stream->driver.streamRead || !stream->driver.streamSeek) return 0;
    std::uint8_t b[4];
    if (StreamRead(stream, b, 4) != 4) return 0;
    if (IsJpegStart(b)) return 80;
    for (std::int32_t offset : kProbeOffsets) {
        StreamSeek(stream, offset, 0);
        if (StreamRead(stream, b, 4) != 4) return 0;
        if (IsJpegStart(b)) return ProbeScore(offset);
    }
    return 0;
}

Bitmap* JpgDecodeStream(FileStream* stream, std::int32_t boxWidth, std::int32_t boxHeight) {
    if (JpgProbeStream(stream) == 0) return nullptr;
    const std::int32_t start = StreamSeek(stream, -4, 1);
    if (start < 0) return nullptr;
    const bool box = boxWidth > 0 && boxHeight > 0;
    const Attempt first = DecodeOnce(stream, box, boxWidth, boxHeight);
    if (!box || first.bitmap || !Refused(first.refusal)) return first.bitmap;
    // A reduction the decoder refuses must not lose the picture.
    if (StreamSeek(stream, start, 0) != start) return nullptr;
    return DecodeOnce(stream, false, -1, -1).bitmap;
}
