#include "codec/jpg_dec.h"

#include <new>

#include "codec/jpg_dec_decoder.h"

namespace {

// Runs `body` on a live decoder; a null handle is a value out of range.
template <class Body>
JpgResult WithDecoder(JpegDecoder* handle, Body&& body) {
    if (!handle) return JpgCode::OutOfRange;
    return JpgCatch([&] { body(*handle); });
}

template <class... Args>
JpgResult CreateDecoder(JpegDecoder** handle, Args... args) {
    if (!handle) return JpgCode::OutOfRange;
    JpegDecoder* decoder = nullptr;
    const JpgResult r = JpgCatch([&] { decoder = new JpegDecoder(args...); });
    if (r == JpgCode::NoMemory) *handle = nullptr;
    if (r == JpgCode::Ok) *handle = decoder;
    return r;
}

}  // namespace

JpgResult JpgDecCreate(JpegDecoder** handle, void* context, JpgReadFn read) {
    return CreateDecoder(handle, context, read);
}

JpgResult JpgDecCreateFromBuffers(JpegDecoder** handle, void* context, JpgGetBufferFn get,
                                  JpgReleaseBufferFn release) {
    return CreateDecoder(handle, context, get, release);
}

JpgResult JpgDecDestroy(JpegDecoder* handle) {
    delete handle;
    return JpgCode::Ok;
}

JpgResult JpgDecGetDefaults(JpgDecSettings* settings) {
    if (!settings) return JpgCode::OutOfRange;
    *settings = JpgDecSettings{};
    return JpgCode::Ok;
}

JpgResult JpgDecSetSettings(JpegDecoder* handle, const JpgDecSettings* settings) {
    if (!settings) return JpgCode::OutOfRange;
    return WithDecoder(handle, [&](JpegDecoder& d) { d.SetSettings(*settings); });
}

JpgResult JpgDecGetInfo(JpegDecoder* handle, JpgImageInfo* info) {
    if (!info) return JpgCode::OutOfRange;
    return WithDecoder(handle, [&](JpegDecoder& d) { d.GetInfo(*info); });
}

JpgResult JpgDecNextComment(JpegDecoder* handle, const std::uint8_t** data, std::int32_t* length) {
    if (!data || !length) return JpgCode::OutOfRange;
    return WithDecoder(handle, [&](JpegDecoder& d) { d.NextComment(data, length); });
}

JpgResult JpgDecNextMarker(JpegDecoder* handle, std::int32_t* code, std::int32_t* length,
                           const std::uint8_t** data) {
    if (!code || !length || !data) return JpgCode::OutOfRange;
    return WithDecoder(handle, [&](JpegDecoder& d) { d.NextMarker(code, length, data); });
}

JpgResult JpgDecReadRows(JpegDecoder* handle, std::uint8_t** rows) {
    return WithDecoder(handle, [&](JpegDecoder& d) {
        if (d.HeaderOnly()) JpgRaise(JpgCode::HeaderOnly);
        if (!rows) JpgRaise(JpgCode::OutOfRange);
        d.ReadRows(rows);
    });
}

JpgResult JpgDecIsDamaged(JpegDecoder* handle, std::int32_t* damaged) {
    if (!damaged) return JpgCode::OutOfRange;
    *damaged = 1;
    return WithDecoder(handle, [&](JpegDecoder& d) { *damaged = d.IsDamaged() ? 1 : 0; });
}

JpgResult JpgDecGetProgress(JpegDecoder* handle, std::int32_t* percent) {
    if (!percent) return JpgCode::OutOfRange;
    return WithDecoder(handle, [&](JpegDecoder& d) { *percent = d.Progress(); });
}

JpgResult JpgDecNoOp(JpegDecoder*, std::int32_t) { return JpgCode::Ok; }

JpgResult JpgDecReserved1(std::int32_t) { return JpgCode::NotImplemented; }

JpgResult JpgDecReserved2(std::int32_t) { return JpgCode::NotImplemented; }
