#include "codec/jpg_enc_encoder.h"

#include <algorithm>

#include "codec/jpg_enc_common.h"

using namespace jpgenc;

namespace {

constexpr std::int32_t kMax16 = 65535;
constexpr std::size_t kMaxSegmentData = 65533;

void Check(bool ok) {
    if (!ok) JpgRaise(JpgCode::OutOfRange);
}

// Sampling factors 1..4, each dividing the largest of its direction.
void CheckSampling(const JpgEncSettings& s, std::int32_t count) {
    std::int32_t maxH = 1, maxV = 1;
    for (std::int32_t i = 0; i < count; ++i) {
        Check(s.hSampling[i] >= 1 && s.hSampling[i] <= 4 && s.vSampling[i] >= 1 && s.vSampling[i] <= 4);
        maxH = std::max(maxH, s.hSampling[i]);
        maxV = std::max(maxV, s.vSampling[i]);
    }
    for (std::int32_t i = 0; i < count; ++i) Check(maxH % s.hSampling[i] == 0 && maxV % s.vSampling[i] == 0);
}

// Runs `step` unless an earlier run failed; the first failure is kept in
// `failure` and raised again by every later call.
template <class Step>
void RunKeepingFailure(std::int32_t& failure, Step&& step) {
    if (failure != 0) JpgRaise(failure);
    const JpgResult result = JpgCatch(step);
    if (result != JpgCode::Ok) {
        failure = result;
        JpgRaise(result);
    }
}

}  // namespace

namespace jpgenc {

void DefaultSettings(JpgEncSettings* s) {
    *s = JpgEncSettings{};
    s->quality = 75;
    s->transformMode = 3;
    s->restartInterval = 1;
    s->sinkBufferSize = 8192;
    s->scanBufferSize = 8192;
    for (auto& table : s->customTable) table[0] = 1;
}

void ResetSampling(std::int32_t colourModel, JpgEncSettings* s) {
    std::fill(std::begin(s->hSampling), std::end(s->hSampling), 1);
    std::fill(std::begin(s->vSampling), std::end(s->vSampling), 1);
    if (colourModel == JpgEncYcbcr) s->hSampling[0] = s->vSampling[0] = 2;
}

}  // namespace jpgenc

JpegEncoder::JpegEncoder(void* context, JpgWriteFn write, const JpgPictureDesc& desc)
    : descriptor(desc), settings{}, output(context, write) {
    restart.Clear();
    DefaultSettings(&settings);
    ResetSampling(desc.colourModel, &settings);
}

void JpegEncoder::SetUp() {
    RunKeepingFailure(setUpFailure, [this] {
        if (setUp) return;
        Build();
        setUp = true;
    });
}

void JpegEncoder::Build() {
    const JpgEncSettings& s = settings;
    Check(s.sinkBufferSize >= 1);
    output.Allocate(s.sinkBufferSize);
    Check(descriptor.width >= 0 && descriptor.width <= kMax16 && descriptor.height >= 0 && descriptor.height <= kMax16);
    // The coded size, when given, lays out the stored-block tables; it is a
    // picture size like the other.
    if (descriptor.outputWidth > 0 && descriptor.outputHeight > 0)
        Check(descriptor.outputWidth <= kMax16 && descriptor.outputHeight <= kMax16);
    for (const auto& c : comments) Check(c.size() <= kMaxSegmentData);
    for (const auto& m : markers) Check(m.data.size() <= kMaxSegmentData);
    components.Build(descriptor.colourModel, s.hSampling, s.vSampling);
    CheckSampling(s, components.Count());
    geometry.ComputePicture(descriptor.width, descriptor.height, descriptor.outputWidth, descriptor.outputHeight,
                            components);
    if (s.restartOn == 1) {
        const std::int64_t interval =
            static_cast<std::int64_t>(s.restartInterval) * (s.intervalInMcus == 0 ? geometry.mcusPerRow : 1);
        Check(interval >= 0 && interval <= kMax16);
        restart.SetInterval(static_cast<std::int32_t>(interval));
    }
    quant.BuildTables(s, descriptor.colourModel, components);
    if (s.inputMode == 0) source = CreateSource(components, geometry, s.useMmx);
    transformChoice = s.transformMode == 3 ? (s.quality < 90 ? 1 : 0) : s.transformMode;
    if (s.progressive == 1) store.Reserve(geometry);
    script.Choose(s.progressive == 1, s.separateScans == 1, components.Count());
    WriteHeader();

    ScanSetup setup;
    setup.mainSink = &output;
    setup.scanBufferSize = s.scanBufferSize;
    setup.twoPass = s.optimalTables == 1;
    setup.components = &components;
    setup.quant = &quant;
    setup.restart = restart;
    setup.geometry = &geometry;
    setup.inputMode = s.inputMode;
    setup.transformChoice = transformChoice;
    setup.useMmx = s.useMmx;
    setup.progressive = s.progressive == 1;
    for (std::int32_t i = 0; i < script.Size(); ++i) {
        setup.notFirst = i > 0;
        scans.push_back(std::make_unique<ScanEncoder>(setup, script.Item(i)));
    }
    rowsWritten = 0;
}

void JpegEncoder::WriteHeader() {
    const JpgEncSettings& s = settings;
    ByteSink& out = output;
    out.PutMarker(0xD8);
    out.PutMarker(0xE0);
    out.Put16(16);
    static const std::uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
    out.PutBytes(kJfif, 5);
    const bool custom = s.customJfif == 1;
    out.PutByte(custom ? s.jfifMajor : 1);
    out.PutByte(custom ? s.jfifMinor : 1);
    out.PutByte(custom ? s.densityUnits : 0);
    out.Put16(custom ? s.xDensity : 1);
    out.Put16(custom ? s.yDensity : 1);
    out.PutByte(0);
    out.PutByte(0);
    for (const Marker& m : markers) {
        out.PutMarker(m.code & 0xFF);
        out.Put16(static_cast<int>(m.data.size()) + 2);
        out.PutBytes(m.data.data(), static_cast<std::int64_t>(m.data.size()));
    }
    for (const auto& c : comments) {
        out.PutMarker(0xFE);
        out.Put16(static_cast<int>(c.size()) + 2);
        out.PutBytes(c.data(), static_cast<std::int64_t>(c.size()));
    }
    out.PutMarker(0xDB);
    quant.WriteDqt(out);
    if (s.restartOn == 1) {
        out.PutMarker(0xDD);
        out.Put16(4);
        out.Put16(restart.interval);
    }
    out.PutMarker(s.progressive == 1 ? 0xC2 : (quant.AllEightBit() ? 0xC0 : 0xC1));
    out.Put16(8 + 3 * components.Count());
    out.PutByte(8);
    out.Put16(descriptor.height);
    out.Put16(descriptor.width);
    components.WriteFrameComponents(out);
}

void JpegEncoder::Band(const std::uint8_t* const* rows, const JpgStoredBlockTable* planes) {
    SetUp();
    Check(!complete);
    // A band that fails leaves its scans part-way through an MCU row (or part
    // finished): the output cannot be continued, so later bands fail alike.
    RunKeepingFailure(bandFailure, [&] { CodeBand(rows, planes); });
}

void JpegEncoder::CodeBand(const std::uint8_t* const* rows, const JpgStoredBlockTable* planes) {
    const std::int32_t n = std::min(geometry.mcuHeight, geometry.height - rowsWritten);
    if (source && n > 0) source->FeedRows(n, rows);
    CoefficientStore* coefficients = settings.progressive == 1 ? &store : nullptr;
    if (coefficients)
        for (auto& scan : scans) scan->FillStore(source.get(), coefficients, planes);
    rowsWritten += n;
    for (auto& scan : scans) scan->Band(source.get(), coefficients, planes);
    if (rowsWritten < geometry.height) return;
    for (auto& scan : scans) {
        scan->Finish();
        scan.reset();
    }
    scans.clear();
    output.PutMarker(0xD9);
    complete = true;
}

void JpegEncoder::WriteRows(const std::uint8_t* const* rows) {
    if (settings.inputMode != 0) JpgRaise(JpgCode::WrongInputMode);
    Band(rows, nullptr);
}

void JpegEncoder::WritePlanes(const JpgStoredBlockTable* planes) {
    if (settings.inputMode != 1) JpgRaise(JpgCode::WrongInputMode);
    Band(nullptr, planes);
}

std::int32_t JpegEncoder::Progress() {
    SetUp();
    if (geometry.height == 0) return 100;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(rowsWritten) * 100 / geometry.height);
}
