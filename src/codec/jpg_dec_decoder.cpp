#include "codec/jpg_dec_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kJfifId[5] = {0x4A, 0x46, 0x49, 0x46, 0x00};
constexpr std::uint8_t kAdobeId[5] = {0x41, 0x64, 0x6F, 0x62, 0x65};


bool ValidScale(std::int32_t s) { return s == 1 || s == 4 || s == 8; }

// The data pointer handed out for a saved segment: never null, even for a
// segment without data, so that only the end of the list reads as null.
const std::uint8_t* SegmentData(const std::vector<std::uint8_t>& data) {
    static const std::uint8_t kNoData = 0;
    return data.empty() ? &kNoData : data.data();
}

}  // namespace

JpegDecoder::JpegDecoder(void* context, JpgReadFn read) : context_(context), read_(read) { Reset(); }

JpegDecoder::JpegDecoder(void* context, JpgGetBufferFn get, JpgReleaseBufferFn release)
    : context_(context), get_(get), release_(release) {
    Reset();
}

void JpegDecoder::Reset() {
    headerParsed_ = started_ = jfifPresent_ = sofSeen_ = false;
    settings_ = JpgDecSettings{};
    resizeOrFourByte_ = settings_.fourByteOutput != 0;
}

// ---- settings and queries ------------------------------------------------------

void JpegDecoder::SetSettings(const JpgDecSettings& settings) {
    // Every size is divided by the scale; only 1, 4 and 8 are meaningful.
    if (!ValidScale(settings.scale)) JpgRaise(JpgCode::OutOfRange);
    settings_ = settings;
    if (settings_.mmx == 0) {
        settings_.fourByteOutput = 0;
        settings_.resize = 0;
    }
    // The scale takes effect at the start only: once rows are delivered the
    // band size and the row width stay those the caller was told.
    if (headerParsed_ && !started_) ComputeGeometry();
    if (settings_.resize) {
        // Before the header is known the output size counts as 0.
        const std::int32_t ow = headerParsed_ ? geometry_.outputWidth : 0;
        const std::int32_t oh = headerParsed_ ? geometry_.outputHeight : 0;
        const std::int64_t rw = settings_.resizeWidth;
        const std::int64_t rh = settings_.resizeHeight;
        if (!(rw <= ow && rh <= oh && 4 * rw >= ow && 4 * rh >= oh)) settings_.resize = 0;
    }
    resizeOrFourByte_ = settings_.resize != 0 || settings_.fourByteOutput != 0;
    if (resizeOrFourByte_) JpgRaise(JpgCode::ResizeRefused);
}

void JpegDecoder::GetInfo(JpgImageInfo& info) {
    ParseHeaderOnce();
    const JpgColourModel model = frame_.ColourModel();
    info = JpgImageInfo{};
    info.width = width_;
    info.height = height_;
    info.outputWidth = settings_.resize ? settings_.resizeWidth : geometry_.outputWidth;
    info.outputHeight = settings_.resize ? settings_.resizeHeight : geometry_.outputHeight;
    info.rowsPerCall = geometry_.outputMcuHeight;
    info.bytesPerPixel = model == JpgColourGrey ? 1 : (settings_.fourByteOutput ? 4 : 3);
    info.bytesPerRow = info.bytesPerPixel * info.outputWidth;
    info.colourModel = model;
    info.progressive = 0;
    info.multiScan = multiScan_ ? 1 : 0;
    info.componentCount = frame_.Count();
    frame_.FillInfo(info);
    info.mcusPerRow = geometry_.mcusPerRow;
    info.wholeMcusPerRow = width_ / geometry_.mcuWidth;
    info.mcuRows = geometry_.mcuRows;
    info.wholeMcuRows = height_ / geometry_.mcuHeight;
    if (jfifPresent_) {
        info.jfifPresent = 1;
        info.jfifMajor = jfifMajor_;
        info.jfifMinor = jfifMinor_;
        info.densityUnits = densityUnits_;
        info.xDensity = xDensity_;
        info.yDensity = yDensity_;
    }
}

void JpegDecoder::NextComment(const std::uint8_t** data, std::int32_t* length) {
    ParseHeaderOnce();
    if (commentCursor_ < comments_.size()) {
        const auto& c = comments_[commentCursor_++];
        *data = SegmentData(c);
        *length = static_cast<std::int32_t>(c.size());
    } else {
        *data = nullptr;
        *length = 0;
        commentCursor_ = 0;
    }
}

void JpegDecoder::NextMarker(std::int32_t* code, std::int32_t* length, const std::uint8_t** data) {
    ParseHeaderOnce();
    // Once the end was handed out the answer stays 0, even when the scan
    // set-up saves further segments.
    if (!markersDone_ && markerCursor_ < markers_.size()) {
        const SavedSegment& m = markers_[markerCursor_++];
        *code = m.code;
        *length = static_cast<std::int32_t>(m.data.size());
        *data = SegmentData(m.data);
    } else {
        markersDone_ = true;
        *code = 0;
        *length = 0;
        *data = nullptr;
    }
}

bool JpegDecoder::IsDamaged() const { return usableScans_ < scansSetUp_ || damaged_; }

std::int32_t JpegDecoder::Progress() {
    StartOnce();
    if (geometry_.outputHeight <= 0) return 100;
    return static_cast<std::int32_t>(std::int64_t{rowsDelivered_} * 100 / geometry_.outputHeight);
}

// ---- header --------------------------------------------------------------------

void JpegDecoder::ParseHeaderOnce() {
    if (!headerParsed_) ParseHeader();
}

void JpegDecoder::ParseHeader() {
    if (!stream_.IsOpen()) {
        if (read_) {
            stream_.OpenRead(context_, read_, settings_.readBufferSize);
        } else {
            stream_.OpenProvider(context_, get_, release_);
        }
    }
    if (Source().ReadByte() != 0xFF || Source().ReadByte() != 0xD8) JpgRaise(JpgCode::NoSoi);
    const std::uint8_t frameMarker = MarkerLoop();
    if (frameMarker != 0xC0 && frameMarker != 0xC1 && frameMarker != 0xC2) JpgRaise(JpgCode::BadFrameMarker);
    if (frameMarker == 0xC2) JpgRaise(JpgCode::Progressive);
    ReadSof();
    if (MarkerLoop() != 0xDA) JpgRaise(JpgCode::NoSos);
    ReadSos();
    multiScan_ = !frame_.AllSeen();
    ComputeGeometry();
    headerParsed_ = true;
}

void JpegDecoder::CheckLength(std::int32_t length, std::int32_t expected, JpgResult code) const {
    if (settings_.lenientLengths ? length < expected : length != expected) JpgRaise(code);
}

void JpegDecoder::ReadSof() {
    const std::int32_t length = Source().ReadWord();
    if (Source().ReadByte() != 8) JpgRaise(JpgCode::BadPrecision);
    height_ = Source().ReadWord();
    width_ = Source().ReadWord();
    frame_.Read(Source());
    const std::int32_t expected = 3 * frame_.Count() + 8;
    CheckLength(length, expected, JpgCode::BadSofLength);
    Source().Skip(length - expected);
    sofSeen_ = true;
}

void JpegDecoder::ReadSos() {
    const std::int32_t length = Source().ReadWord();
    scan_.Read(Source(), frame_);
    const std::int32_t expected = 2 * scan_.Count() + 4;
    CheckLength(length - 2, expected, JpgCode::BadSosLength);
    // Spectral selection and approximation matter only to progressive scans.
    Source().Skip(3);
    Source().Skip(length - 2 - expected);
}

std::uint8_t JpegDecoder::MarkerLoop() {
    for (;;) {
        const std::uint8_t m = Source().NextMarker();
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
        if ((m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC) || m == 0xD8 || m == 0xD9 || m == 0xDA) return m;
        switch (m) {
            case 0xC4: tables_.ReadDht(Source()); break;
            case 0xCC: JpgRaise(JpgCode::Arithmetic);
            case 0xDB: tables_.ReadDqt(Source()); break;
            case 0xDD: tables_.ReadDri(Source()); break;
            case 0xE0: ReadApp0(); break;
            case 0xEE: ReadApp14(); break;
            case 0xFE: ReadCom(); break;
            default:
                if (!sofSeen_) {
                    markers_.push_back(SavedSegment{m, ReadSegmentData()});
                } else {
                    Source().Skip(SegmentDataLength());
                }
                break;
        }
    }
}

std::int32_t JpegDecoder::SegmentDataLength() {
    const std::int32_t n = Source().ReadWord() - 2;
    if (n < 0) JpgRaise(JpgCode::OutOfRange);
    return n;
}

std::vector<std::uint8_t> JpegDecoder::ReadSegmentData() {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(SegmentDataLength()));
    Source().ReadBytes(data.data(), static_cast<std::int32_t>(data.size()));
    return data;
}

void JpegDecoder::ReadApp0() {
    const std::int32_t n = SegmentDataLength();
    if (n < 14) {
        Source().Skip(n);
        return;
    }
    std::uint8_t b[14];
    Source().ReadBytes(b, 14);
    if (std::memcmp(b, kJfifId, sizeof kJfifId) == 0) {
        jfifMajor_ = b[5];
        jfifMinor_ = b[6];
        densityUnits_ = b[7];
        xDensity_ = (b[8] << 8) | b[9];
        yDensity_ = (b[10] << 8) | b[11];
        jfifPresent_ = true;
    }
    Source().Skip(n - 14);
}

void JpegDecoder::ReadApp14() {
    std::vector<std::uint8_t> data = ReadSegmentData();
    if (data.size() >= 12 && std::memcmp(data.data(), kAdobeId, sizeof kAdobeId) == 0) {
        frame_.SetAdobeTransform(data[11]);
    }
    markers_.push_back(SavedSegment{0xEE, std::move(data)});
}

void JpegDecoder::ReadCom() { comments_.push_back(ReadSegmentData()); }

void JpegDecoder::ComputeGeometry() { ComputeFrameGeometry(geometry_, width_, height_, settings_.scale, frame_); }

// ---- decoding ------------------------------------------------------------------

void JpegDecoder::StartOnce() {
    if (!started_) Start();
}

void JpegDecoder::Start() {
    ParseHeaderOnce();
    if (multiScan_ && !chainSource_) {
        // The scans are read side by side from the stream kept in memory.
        chain_.Attach(&stream_);
        chainSource_ = std::make_unique<ChainSource>(chain_);
        current_ = chainSource_.get();
    }
    if (settings_.scale != 1) JpgRaise(JpgCode::BadScale);
    ComputeGeometry();
    rowsDelivered_ = 0;
    const std::int32_t mode = settings_.idctMode;
    idctMode_ = (mode >= 1 && mode <= 3) ? 0 : mode;
    if (!settings_.headerOnly) {
        stage_ = std::make_unique<OutputStage>(frame_, geometry_, settings_.mmx != 0, settings_.fourByteOutput != 0);
    }
    if (settings_.resize) JpgRaise(JpgCode::ResizeAtStart);
    try {
        SetUpScans();
    } catch (const JpgException&) {
        if (scans_.empty()) throw;
        damaged_ = true;
    }
    started_ = true;
}

void JpegDecoder::SetUpScans() {
    scans_.clear();
    scansSetUp_ = usableScans_ = 0;
    damaged_ = false;
    for (;;) {
        scan_.BindTables(tables_);
        ComputeScanGeometry(geometry_, scan_);
        ++scansSetUp_;
        scans_.push_back(std::make_unique<ScanDecoder>(scan_, tables_.Restart(), Source(), settings_.scanBufferSize,
                                                       stage_.get(), geometry_, settings_.headerOnly != 0, idctMode_,
                                                       settings_.mmx != 0));
        usableScans_ = scans_.size();
        if (frame_.AllSeen()) return;
        Source().SkipEntropy();
        if (MarkerLoop() != 0xDA) JpgRaise(JpgCode::NoSos);
        if (scans_.size() >= kMaxScans) JpgRaise(JpgCode::TooManyScans);
        ReadSos();
    }
}

void JpegDecoder::ReadRows(std::uint8_t** rows) {
    StartOnce();
    if (!stage_) JpgRaise(JpgCode::MissingBuffer);
    // A scan that failed is never stepped again.
    if (firstScanFailure_ != JpgCode::Ok) JpgRaise(firstScanFailure_);
    for (std::size_t i = 0; i < usableScans_; ++i) {
        try {
            scans_[i]->Step(*stage_);
        } catch (const JpgException& e) {
            // A later scan that fails is dropped; the picture is damaged.
            if (i == 0) {
                firstScanFailure_ = e.Code();
                throw;
            }
            usableScans_ = i;
        }
    }
    const std::int32_t n = std::min(geometry_.outputMcuHeight, geometry_.outputHeight - rowsDelivered_);
    if (n > 0) {
        stage_->PutRows(n, rows);
        rowsDelivered_ += n;
    }
}
