// The encoder's plain entry functions: each catches what the encoder throws
// and returns it as a JpgResult.
#include <new>

#include "codec/jpg_enc.h"
#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_encoder.h"

using namespace jpgenc;

namespace {

void Require(bool ok) {
    if (!ok) JpgRaise(JpgCode::OutOfRange);
}

std::vector<std::uint8_t> CopyBytes(const void* data, std::int32_t length) {
    Require(length >= 0 && (data || length == 0));
    const auto* p = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(p, p + length);
}

}  // namespace

std::int32_t JpgEncCreate(JpgEncHandle* outHandle, void* context, JpgWriteFn write, const JpgPictureDesc* desc) {
    if (!outHandle) return JpgCode::OutOfRange;
    *outHandle = nullptr;
    if (!write || !desc) return JpgCode::OutOfRange;
    *outHandle = new (std::nothrow) JpegEncoder(context, write, *desc);
    return *outHandle ? JpgCode::Ok : JpgCode::NoMemory;
}

std::int32_t JpgEncDestroy(JpgEncHandle handle) {
    if (!handle) return JpgCode::Ok;
    const JpgResult result = JpgCatch([handle] { handle->FlushOutput(); });
    delete handle;
    return result;
}

std::int32_t JpgEncResetSampling(JpgEncHandle handle, JpgEncSettings* settings) {
    return JpgCatch([&] {
        Require(handle && settings);
        ResetSampling(handle->descriptor.colourModel, settings);
    });
}

std::int32_t JpgEncGetDefaults(JpgEncHandle handle, JpgEncSettings* settings) {
    return JpgCatch([&] {
        Require(handle && settings);
        DefaultSettings(settings);
        ResetSampling(handle->descriptor.colourModel, settings);
    });
}

std::int32_t JpgEncSetSettings(JpgEncHandle handle, const JpgEncSettings* settings) {
    return JpgCatch([&] {
        // Set-up reads the settings once; later changes could not take effect.
        Require(handle && settings && !handle->setUp);
        handle->settings = *settings;
    });
}

std::int32_t JpgEncGetInfo(JpgEncHandle handle, std::int32_t info[2]) {
    return JpgCatch([&] {
        Require(handle && info);
        handle->SetUp();
        info[0] = handle->geometry.mcuHeight;
        info[1] = handle->components.Count() == 1 ? handle->descriptor.width : 3 * handle->descriptor.width;
    });
}

std::int32_t JpgEncSetComment(JpgEncHandle handle, const void* data, std::int32_t length) {
    return JpgCatch([&] {
        Require(handle);
        auto bytes = CopyBytes(data, length);
        if (handle->comments.empty())
            handle->comments.push_back(std::move(bytes));
        else
            handle->comments.back() = std::move(bytes);
    });
}

std::int32_t JpgEncAddComment(JpgEncHandle handle, const void* data, std::int32_t length) {
    return JpgCatch([&] {
        Require(handle);
        handle->comments.push_back(CopyBytes(data, length));
    });
}

std::int32_t JpgEncAddMarker(JpgEncHandle handle, std::int32_t marker, const void* data, std::int32_t length) {
    return JpgCatch([&] {
        Require(handle);
        handle->markers.push_back({marker, CopyBytes(data, length)});
    });
}

std::int32_t JpgEncWriteRows(JpgEncHandle handle, const std::uint8_t* const* rows) {
    return JpgCatch([&] {
        Require(handle);
        if (handle->settings.inputMode == 0) Require(rows != nullptr);
        handle->WriteRows(rows);
    });
}

std::int32_t JpgEncWritePlanes(JpgEncHandle handle, const JpgStoredBlockTable* planes) {
    return JpgCatch([&] {
        Require(handle);
        if (handle->settings.inputMode == 1) Require(planes != nullptr);
        handle->WritePlanes(planes);
    });
}

std::int32_t JpgEncGetProgress(JpgEncHandle handle, std::int32_t* percent) {
    return JpgCatch([&] {
        Require(handle && percent);
        *percent = handle->Progress();
    });
}
