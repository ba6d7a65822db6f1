// The decoder object behind a decoder handle: header parsing, saved comment
// and marker segments, scan set-up and band-by-band delivery of the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpg_dec.h"
#include "codec/jpg_dec_components.h"
#include "codec/jpg_dec_output.h"
#include "codec/jpg_dec_scan.h"
#include "codec/jpg_dec_source.h"
#include "codec/jpg_dec_tables.h"

class JpegDecoder {
public:
    static constexpr std::size_t kMaxScans = 50;

    JpegDecoder(void* context, JpgReadFn read);
    JpegDecoder(void* context, JpgGetBufferFn get, JpgReleaseBufferFn release);
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    void SetSettings(const JpgDecSettings& settings);
    void GetInfo(JpgImageInfo& info);
    void NextComment(const std::uint8_t** data, std::int32_t* length);
    void NextMarker(std::int32_t* code, std::int32_t* length, const std::uint8_t** data);
    void ReadRows(std::uint8_t** rows);
    bool IsDamaged() const;
    bool HeaderOnly() const { return settings_.headerOnly != 0; }
    std::int32_t Progress();

private:
    struct SavedSegment {
        std::int32_t code = 0;
        std::vector<std::uint8_t> data;
    };

    void Reset();
    void ParseHeaderOnce();
    void ParseHeader();
    void StartOnce();
    void Start();
    void SetUpScans();
    std::uint8_t MarkerLoop();
    void ReadSof();
    void ReadSos();
    void ReadApp0();
    void ReadApp14();
    void ReadCom();
    // The data length of a segment (its length word less 2); below 0 fails.
    std::int32_t SegmentDataLength();
    std::vector<std::uint8_t> ReadSegmentData();
    void CheckLength(std::int32_t length, std::int32_t expected, JpgResult code) const;
    void ComputeGeometry();
    ByteSource& Source() { return *current_; }

    // Input.
    void* context_ = nullptr;
    JpgReadFn read_ = nullptr;
    JpgGetBufferFn get_ = nullptr;
    JpgReleaseBufferFn release_ = nullptr;
    StreamSource stream_;
    BlockChain chain_;
    std::unique_ptr<ChainSource> chainSource_;
    ByteSource* current_ = &stream_;

    FrameComponentList frame_;
    ScanComponentList scan_;
    DecTables tables_;

    std::vector<std::vector<std::uint8_t>> comments_;
    std::size_t commentCursor_ = 0;
    std::vector<SavedSegment> markers_;
    std::size_t markerCursor_ = 0;
    bool markersDone_ = false;   // the end of the list was handed out

    std::unique_ptr<OutputStage> stage_;
    std::vector<std::unique_ptr<ScanDecoder>> scans_;
    std::size_t scansSetUp_ = 0;
    std::size_t usableScans_ = 0;
    bool damaged_ = false;
    JpgResult firstScanFailure_ = JpgCode::Ok;

    bool headerParsed_ = false;
    bool started_ = false;
    bool multiScan_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t idctMode_ = 0;

    bool jfifPresent_ = false;
    std::int32_t densityUnits_ = 0;
    std::int32_t xDensity_ = 0;
    std::int32_t yDensity_ = 0;
    std::int32_t jfifMajor_ = 0;
    std::int32_t jfifMinor_ = 0;
    bool sofSeen_ = false;

    JpegGeometry geometry_;
    std::int32_t rowsDelivered_ = 0;
    bool resizeOrFourByte_ = false;
    JpgDecSettings settings_;
};
