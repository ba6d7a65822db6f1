// The encoder's plain interface: header layout, band protocol, settings,
// queued segments, restart markers and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "codec/jpg_enc.h"
#include "enc_helpers.h"
#include "host/kernel/faults.h"
#include "support/support.h"

using namespace enc_test;

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

const Segment* Find(const std::vector<Segment>& segments, std::int32_t marker, int nth = 0) {
    for (const auto& s : segments)
        if (s.marker == marker && nth-- == 0) return &s;
    return nullptr;
}

// An encoder writing into `out`, with its settings tweaked and set.
struct Session {
    EncodeResult out;
    JpgEncHandle enc = nullptr;
    Session(std::int32_t width, std::int32_t height, std::int32_t model, const Tweak& tweak = {}) {
        JpgPictureDesc d;
        d.width = width;
        d.height = height;
        d.colourModel = model;
        EXPECT_EQ(JpgEncCreate(&enc, &out, Write, &d), 1035);
        JpgEncSettings s;
        EXPECT_EQ(JpgEncGetDefaults(enc, &s), 1035);
        if (tweak) tweak(s);
        EXPECT_EQ(JpgEncSetSettings(enc, &s), 1035);
    }
    ~Session() { JpgEncDestroy(enc); }
    static std::int32_t Write(void* ctx, const std::uint8_t* b, std::int32_t n) {
        auto* r = static_cast<EncodeResult*>(ctx);
        r->writes.push_back(n);
        r->bytes.insert(r->bytes.end(), b, b + n);
        return n;
    }
    std::int32_t Destroy() {
        const std::int32_t r = JpgEncDestroy(enc);
        enc = nullptr;
        return r;
    }
};

}  // namespace

TEST(EncHeader, DefaultColourFileStartsWithJfifTablesAndFrame) {
    const Picture pic = MakePicture(40, 24, 3);
    const EncodeResult r = Encode(pic, 1);
    ASSERT_EQ(r.result, 1035);
    const auto head = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                             0xFF, 0xDB, 0x00, 132});
    ASSERT_GE(r.bytes.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + static_cast<long>(head.size())), head);
    const auto segs = ReadSegments(r.bytes);
    const Segment* sof = Find(segs, 0xC0);
    ASSERT_NE(sof, nullptr);
    EXPECT_EQ(sof->body, Bytes({8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // One pass: the single scan's tables and header follow the frame header at once.
    EXPECT_EQ(Markers(segs), (std::vector<std::int32_t>{0xE0, 0xDB, 0xC0, 0xC4, 0xDA}));
    EXPECT_EQ(Find(segs, 0xC4)->body.size() + 2, 418u);
}

TEST(EncHeader, GreyFileHasOneTableAndOneComponent) {
    const EncodeResult r = Encode(MakePicture(9, 9, 1), 0);
    ASSERT_EQ(r.result, 1035);
    const auto segs = ReadSegments(r.bytes);
    EXPECT_EQ(Find(segs, 0xDB)->body.size() + 2, 67u);
    EXPECT_EQ(Find(segs, 0xC0)->body, Bytes({8, 0, 9, 0, 9, 1, 1, 0x11, 0}));
    EXPECT_EQ(Find(segs, 0xC4)->body.size() + 2, 210u);
}

// The frame marker follows the table precision unless the file is progressive.
TEST(EncHeader, FrameMarkerAndTablePrecision) {
    struct Case {
        std::int32_t quality, baseline, progressive, marker;
        std::size_t dqtLength;
    };
    const Case cases[] = {{10, 0, 0, 0xC1, 2 + 129 + 129}, {10, 1, 0, 0xC0, 132}, {90, 0, 1, 0xC2, 132},
                          {10, 0, 1, 0xC2, 2 + 129 + 129}, {100, 0, 0, 0xC0, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality * 10 + c.baseline);
        const EncodeResult r = Encode(MakePicture(16, 16, 3), 1, [&](JpgEncSettings& s) {
            s.quality = c.quality;
            s.forceBaseline = c.baseline;
            s.progressive = c.progressive;
        });
        ASSERT_EQ(r.result, 1035);
        const auto segs = ReadSegments(r.bytes);
        EXPECT_EQ(Markers(segs)[2], c.marker);
        EXPECT_EQ(Find(segs, 0xDB)->body.size() + 2, c.dqtLength);
        if (c.quality == 100) {
            EXPECT_EQ(DqtTables(segs)[0], std::vector<std::int32_t>(64, 1));
        }
    }
}

TEST(EncHeader, CustomJfifFieldsAndQueuedMarkers) {
    Session s(8, 8, 0, [](JpgEncSettings& st) {
        st.customJfif = 1;
        st.jfifMajor = 0x102;  // low byte written
        st.jfifMinor = 2;
        st.densityUnits = 1;
        st.xDensity = 300;
        st.yDensity = 0x10048;  // low 16 bits written
    });
    const std::uint8_t data[6] = {'E', 'x', 'i', 'f', 0, 0};
    ASSERT_EQ(JpgEncAddMarker(s.enc, 0xE1, data, 6), 1035);
    ASSERT_EQ(JpgEncAddComment(s.enc, "hi", 2), 1035);
    const Picture pic = MakePicture(8, 8, 1);
    const std::uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = pic.Row(i);
    ASSERT_EQ(JpgEncWriteRows(s.enc, rows), 1035);
    ASSERT_EQ(JpgEncAddComment(s.enc, "late", 4), 1035);  // after set-up: never written
    ASSERT_EQ(s.Destroy(), 1035);
    const auto segs = ReadSegments(s.out.bytes);
    EXPECT_EQ(Markers(segs), (std::vector<std::int32_t>{0xE0, 0xE1, 0xFE, 0xDB, 0xC0, 0xC4, 0xDA}));
    EXPECT_EQ(segs[0].body, Bytes({'J', 'F', 'I', 'F', 0, 2, 2, 1, 1, 44, 0, 0x48, 0, 0}));
    EXPECT_EQ(segs[1].body, std::vector<std::uint8_t>(data, data + 6));
    EXPECT_EQ(segs[2].body, Bytes({'h', 'i'}));
}

// Restart interval in MCU rows: 2 rows of 5 MCUs give DRI 10; only a word of 0
// selects rows, any other value counts MCUs.
TEST(EncHeader, RestartIntervalInRowsIsScaledByMcusPerRow) {
    for (const auto& [inMcus, dri] : {std::pair{0, 10}, std::pair{1, 2}, std::pair{2, 2}}) {
        SCOPED_TRACE(inMcus);
        const EncodeResult r = Encode(MakePicture(40, 24, 1), 0, [inMcus = inMcus](JpgEncSettings& s) {
            s.restartOn = 1;
            s.restartInterval = 2;
            s.intervalInMcus = inMcus;
        });
        ASSERT_EQ(r.result, 1035);
        EXPECT_EQ(Find(ReadSegments(r.bytes), 0xDD)->body, Bytes({0, dri}));
    }
}

namespace {

// The RSTn markers inside the entropy-coded data of the first scan.
std::vector<std::int32_t> RestartMarkers(const std::vector<std::uint8_t>& file) {
    const auto segs = ReadSegments(file);
    std::vector<std::int32_t> found;
    const auto& data = Find(segs, 0xDA)->scanData;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7) found.push_back(data[i + 1] - 0xD0);
    return found;
}

}  // namespace

TEST(EncScan, RestartMarkersCountAndWrap) {
    for (std::int32_t optimal : {0, 1}) {
        SCOPED_TRACE(optimal);
        const auto every2 = Encode(MakePicture(40, 8, 1), 0, [&](JpgEncSettings& s) {
            s.optimalTables = optimal;
            s.restartOn = 1;
            s.restartInterval = 2;
            s.intervalInMcus = 1;
        });
        EXPECT_EQ(RestartMarkers(every2.bytes), (std::vector<std::int32_t>{0, 1}));
        const auto every1 = Encode(MakePicture(80, 8, 1), 0, [&](JpgEncSettings& s) {
            s.optimalTables = optimal;
            s.restartOn = 1;
            s.restartInterval = 1;
            s.intervalInMcus = 1;
        });
        EXPECT_EQ(RestartMarkers(every1.bytes), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
    }
}

// One pass with separate scans: the later scans wait in memory and follow the
// first scan's data in script order.
TEST(EncScan, SeparateScansAppearInOrder) {
    const EncodeResult r = Encode(MakePicture(24, 16, 3), 1, [](JpgEncSettings& s) {
        Sampling(s, 1, 1);
        s.separateScans = 1;
    });
    ASSERT_EQ(r.result, 1035);
    const auto segs = ReadSegments(r.bytes);
    EXPECT_EQ(Markers(segs), (std::vector<std::int32_t>{0xE0, 0xDB, 0xC0, 0xC4, 0xDA, 0xC4, 0xDA, 0xC4, 0xDA}));
    for (int i = 0; i < 3; ++i) {
        const Segment* sos = Find(segs, 0xDA, i);
        EXPECT_EQ(sos->body, Bytes({1, i + 1, i == 0 ? 0x00 : 0x11, 0, 63, 0}));
        EXPECT_FALSE(sos->scanData.empty());
    }
}

TEST(EncScan, ProgressiveScriptsAndTheirTables) {
    const EncodeResult grey = Encode(MakePicture(16, 16, 1), 0, [](JpgEncSettings& s) { s.progressive = 1; });
    ASSERT_EQ(grey.result, 1035);
    std::vector<std::vector<std::uint8_t>> sos;
    const auto segs = ReadSegments(grey.bytes);
    for (const auto& s : segs)
        if (s.marker == 0xDA) sos.push_back(std::vector<std::uint8_t>(s.body.end() - 3, s.body.end()));
    EXPECT_EQ(sos, (std::vector<std::vector<std::uint8_t>>{Bytes({0, 0, 0x01}), Bytes({1, 5, 0x02}),
                                                            Bytes({6, 63, 0x02}), Bytes({1, 63, 0x21}),
                                                            Bytes({0, 0, 0x10}), Bytes({1, 63, 0x10})}));
    // The DC refinement scan has no tables: its SOS follows the previous scan's data directly.
    std::int32_t dhtCount = 0;
    for (const auto& s : segs) dhtCount += s.marker == 0xC4;
    EXPECT_EQ(dhtCount, 5);

    const EncodeResult colour = Encode(MakePicture(16, 16, 3), 1, [](JpgEncSettings& s) { s.progressive = 1; });
    const auto csegs = ReadSegments(colour.bytes);
    // Scan 3 codes Cr alone: only the chrominance AC-first table (2 + 17 + 176 bytes).
    const Segment* dht = Find(csegs, 0xC4, 2);
    EXPECT_EQ(dht->body.size() + 2, 195u);
    EXPECT_EQ(dht->body[0], 0x11);
}

TEST(EncBands, RowsPerBandProgressAndEoi) {
    Session s(10, 17, 1);  // default 4:2:0: bands of 16 rows
    std::int32_t info[2] = {};
    ASSERT_EQ(JpgEncGetInfo(s.enc, info), 1035);
    EXPECT_EQ(info[0], 16);
    EXPECT_EQ(info[1], 30);
    const Picture pic = MakePicture(10, 17, 3);
    std::vector<const std::uint8_t*> rows(16);
    for (int i = 0; i < 16; ++i) rows[static_cast<std::size_t>(i)] = pic.Row(i);
    ASSERT_EQ(JpgEncWriteRows(s.enc, rows.data()), 1035);
    std::int32_t percent = -1;
    ASSERT_EQ(JpgEncGetProgress(s.enc, &percent), 1035);
    EXPECT_EQ(percent, 94);
    rows[0] = pic.Row(16);
    ASSERT_EQ(JpgEncWriteRows(s.enc, rows.data()), 1035);
    ASSERT_EQ(JpgEncGetProgress(s.enc, &percent), 1035);
    EXPECT_EQ(percent, 100);
    // The picture is complete: a further band is refused.
    EXPECT_EQ(JpgEncWriteRows(s.enc, rows.data()), 1024);
    const std::size_t before = s.out.bytes.size();
    ASSERT_EQ(s.Destroy(), 1035);
    ASSERT_GT(s.out.bytes.size(), before);  // the last buffer, with EOI, only at destroy
    EXPECT_EQ(s.out.bytes[s.out.bytes.size() - 2], 0xFF);
    EXPECT_EQ(s.out.bytes.back(), 0xD9);
}

TEST(EncBands, HeightZeroFinishesAtTheFirstBand) {
    Session s(8, 0, 0);
    const std::uint8_t* rows[8] = {};
    ASSERT_EQ(JpgEncWriteRows(s.enc, rows), 1035);
    std::int32_t percent = 0;
    ASSERT_EQ(JpgEncGetProgress(s.enc, &percent), 1035);
    EXPECT_EQ(percent, 100);
    ASSERT_EQ(s.Destroy(), 1035);
    EXPECT_EQ(s.out.bytes.back(), 0xD9);
}

// Rows below the picture in the last band, and whatever the caller's rows hold
// there, never reach the file: the last row is repeated instead.
TEST(EncBands, PaddingRowsDoNotDependOnCallerMemory) {
    struct Case {
        std::int32_t model, h0, v0;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{1, 2, 2}, Case{1, 1, 2}}) {
        SCOPED_TRACE(c.h0 * 10 + c.v0);
        const Picture pic = MakePicture(21, 19, c.model == 0 ? 1 : 3);
        const Tweak t = [&](JpgEncSettings& s) { Sampling(s, c.h0, c.v0); };
        const EncodeResult zeros = Encode(pic, c.model, t, 0);
        const EncodeResult ones = Encode(pic, c.model, t, 0xFF);
        ASSERT_EQ(zeros.result, 1035);
        EXPECT_EQ(zeros.bytes, ones.bytes);
    }
}

TEST(EncInterface, NullHandleWrongInputModeAndSettingsAfterSetUp) {
    EXPECT_EQ(JpgEncDestroy(nullptr), 1035);
    Session rowsSession(8, 8, 0);
    const JpgStoredBlockTable planes[1] = {nullptr};
    EXPECT_EQ(JpgEncWritePlanes(rowsSession.enc, planes), 1039);
    EXPECT_TRUE(rowsSession.out.bytes.empty());

    Session planesSession(8, 8, 0, [](JpgEncSettings& s) { s.inputMode = 1; });
    const std::uint8_t* rows[8] = {};
    EXPECT_EQ(JpgEncWriteRows(planesSession.enc, rows), 1039);
    EXPECT_TRUE(planesSession.out.bytes.empty());

    JpgEncSettings settings;
    ASSERT_EQ(JpgEncGetDefaults(rowsSession.enc, &settings), 1035);
    std::int32_t info[2];
    ASSERT_EQ(JpgEncGetInfo(rowsSession.enc, info), 1035);
    EXPECT_EQ(JpgEncSetSettings(rowsSession.enc, &settings), 1024);
}

TEST(EncInterface, DefaultsAndSamplingReset) {
    Session colour(8, 8, 1);
    JpgEncSettings s;
    ASSERT_EQ(JpgEncGetDefaults(colour.enc, &s), 1035);
    EXPECT_EQ(s.quality, 75);
    EXPECT_EQ(s.transformMode, 3);
    EXPECT_EQ(s.sinkBufferSize, 8192);
    EXPECT_EQ(s.restartInterval, 1);
    EXPECT_EQ(s.customTable[2][0], 1);
    EXPECT_EQ(s.customTable[2][1], 0);
    EXPECT_EQ(s.hSampling[0], 2);
    EXPECT_EQ(s.vSampling[0], 2);
    EXPECT_EQ(s.hSampling[1], 1);
    Session grey(8, 8, 0);
    ASSERT_EQ(JpgEncResetSampling(grey.enc, &s), 1035);
    EXPECT_EQ(s.hSampling[0], 1);
    EXPECT_EQ(s.vSampling[0], 1);
}

// Set-up failures and the values that do not fit their header fields.
TEST(EncInterface, RefusedSetUps) {
    struct Case {
        const char* name;
        std::int32_t width, height, model;
        Tweak tweak;
        std::int32_t expected;
    };
    const std::string longText(65534, 'x');
    const Case cases[] = {
        {"quality 0", 8, 8, 1, [](JpgEncSettings& s) { s.quality = 0; }, 1024},
        {"quality 101", 8, 8, 1, [](JpgEncSettings& s) { s.quality = 101; }, 1024},
        {"colour model", 8, 8, 5, {}, 1036},
        {"width", 65536, 8, 0, {}, 1024},
        {"height", 8, 70000, 0, {}, 1024},
        {"restart interval", 65535, 8, 0,
         [](JpgEncSettings& s) {
             s.restartOn = 1;
             s.restartInterval = 8;  // rows of 8192 MCUs: 65536
         },
         1024},
        {"sampling 5", 8, 8, 1, [](JpgEncSettings& s) { s.hSampling[0] = 5; }, 1024},
        {"sampling 3 against 2", 8, 8, 1, [](JpgEncSettings& s) { Sampling(s, 3, 1), s.hSampling[1] = 2; }, 1024},
        {"grey 2x2 rows", 8, 8, 0, [](JpgEncSettings& s) { Sampling(s, 2, 2); }, 1027},
        {"CMYK rows", 8, 8, 2, [](JpgEncSettings& s) { Sampling(s, 1, 1); }, 1027},
        {"sink buffer 0", 8, 8, 0, [](JpgEncSettings& s) { s.sinkBufferSize = 0; }, 1024},
        {"default custom tables hold zeros", 8, 8, 0, [](JpgEncSettings& s) { s.customTables = 1; }, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.width, c.height, c.model, c.tweak);
        std::int32_t info[2];
        EXPECT_EQ(JpgEncGetInfo(s.enc, info), c.expected);
        // A failed set-up is not retried: the header is never written twice.
        EXPECT_EQ(JpgEncGetInfo(s.enc, info), c.expected);
    }
    Session comment(8, 8, 0);
    ASSERT_EQ(JpgEncAddComment(comment.enc, longText.data(), 65534), 1035);
    std::int32_t info[2];
    EXPECT_EQ(JpgEncGetInfo(comment.enc, info), 1024);
    Session marker(8, 8, 0);
    ASSERT_EQ(JpgEncAddMarker(marker.enc, 0xE2, longText.data(), 65534), 1035);
    EXPECT_EQ(JpgEncGetInfo(marker.enc, info), 1024);
    Session fits(8, 8, 0);
    ASSERT_EQ(JpgEncAddComment(fits.enc, longText.data(), 65533), 1035);
    EXPECT_EQ(JpgEncGetInfo(fits.enc, info), 1035);
    // The coded size of the descriptor is a picture size too.
    for (const auto& [outW, outH, expected] : {std::tuple{70000, 8, 1024}, std::tuple{8, 0x7FFFFFFF, 1024},
                                               std::tuple{65535, 65535, 1035}, std::tuple{0x7FFFFFFF, 0, 1035}}) {
        JpgPictureDesc d;
        d.width = d.height = 8;
        d.outputWidth = outW;
        d.outputHeight = outH;
        JpgEncHandle enc = nullptr;
        EncodeResult sink;
        ASSERT_EQ(JpgEncCreate(&enc, &sink, Session::Write, &d), 1035);
        EXPECT_EQ(JpgEncGetInfo(enc, info), expected) << outW << "x" << outH;
        JpgEncDestroy(enc);
    }
}

// The fast transform at quality 100 divides by at least 1, and its coefficients
// stay codable: blocks of the frequencies whose fast divisors round down most
// (horizontal 7 with vertical 5, and the transposed one) would otherwise
// quantise to 11-bit AC values, which no 8-bit AC table can code.
TEST(EncInterface, FastTransformAtQuality100) {
    support::TempDir dir;
    Picture extreme;
    extreme.width = 16;
    extreme.height = 8;
    extreme.bpp = 1;
    extreme.pixels.resize(16 * 8);
    const double pi = std::acos(-1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int u = x < 8 ? 7 : 5, v = x < 8 ? 5 : 7;
            const double p = std::cos((2 * (x % 8) + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
            extreme.pixels[static_cast<std::size_t>(y * 16 + x)] = p >= 0 ? 255 : 0;
        }
    for (std::int32_t optimal : {0, 1}) {
        for (const Picture& pic : {MakePicture(32, 16, 3), extreme}) {
            SCOPED_TRACE(std::to_string(pic.bpp) + " bytes per pixel, optimal " + std::to_string(optimal));
            const EncodeResult r = Encode(pic, pic.bpp == 3 ? 1 : 0, [&](JpgEncSettings& s) {
                s.quality = 100;
                s.transformMode = 1;
                s.optimalTables = optimal;
            });
            ASSERT_EQ(r.result, 1035);
            const Decoded d = Djpeg(r.bytes, dir.path().string());
            EXPECT_EQ(d.warnings, "");
            // No AC table may list a size above 10.
            for (const auto& [id, table] : DhtTables(ReadSegments(r.bytes))) {
                if (id < 16) continue;
                for (std::size_t i = 16; i < table.size(); ++i) EXPECT_LE(table[i] & 15, 10) << id;
            }
        }
    }
}

namespace {

// Fails the one call numbered failAt (1 the first) with a short count.
struct ShortWriter {
    std::int32_t calls = 0;
    std::int32_t failAt = 0;
    static std::int32_t Write(void* ctx, const std::uint8_t*, std::int32_t n) {
        auto* w = static_cast<ShortWriter*>(ctx);
        return ++w->calls == w->failAt ? n - 1 : n;
    }
};

}  // namespace

TEST(EncSink, WriteCallsAndShortWrites) {
    // A 20,000-byte file through an 8192-byte buffer: two full buffers, the rest at destroy.
    const Picture pic = MakePicture(256, 256, 3, 5);
    EncodeResult r;
    Tweak big = [](JpgEncSettings& s) { s.quality = 95; };
    r = Encode(pic, 1, big);
    ASSERT_EQ(r.result, 1035);
    ASSERT_GT(r.bytes.size(), 16384u);
    for (std::size_t i = 0; i + 1 < r.writes.size(); ++i) EXPECT_EQ(r.writes[i], 8192);
    EXPECT_EQ(r.writes.back(), static_cast<std::int32_t>(r.bytes.size() % 8192));

    // A full buffer is handed on only when the next byte arrives: with a buffer
    // of one byte every call carries one byte, the last one at destroy.
    r = Encode(MakePicture(8, 8, 1), 0, [](JpgEncSettings& s) { s.sinkBufferSize = 1; });
    ASSERT_EQ(r.result, 1035);
    EXPECT_EQ(r.writes, std::vector<std::int32_t>(r.bytes.size(), 1));

    // A short write during the bands, or at the final flush, is reported.
    for (std::int32_t failAt : {2, 3}) {
        ShortWriter w;
        w.failAt = failAt;
        JpgPictureDesc d;
        d.width = 256;
        d.height = 256;
        d.colourModel = 1;
        JpgEncHandle enc = nullptr;
        ASSERT_EQ(JpgEncCreate(&enc, &w, ShortWriter::Write, &d), 1035);
        std::int32_t result = 1035;
        for (std::int32_t y = 0; y < 256 && result == 1035; y += 16) {
            const std::uint8_t* rows[16];
            for (int i = 0; i < 16; ++i) rows[i] = pic.Row(y + i);
            result = JpgEncWriteRows(enc, rows);
        }
        const std::int32_t destroyed = JpgEncDestroy(enc);
        EXPECT_TRUE(result == 1037 || destroyed == 1037) << failAt;
    }
}

// A band that failed (here on a short write anywhere in the file, also while
// later scans are replayed) cannot be continued: a repeated call fails alike
// instead of coding on from a half-written state.
TEST(EncSink, BandAfterAFailedBandFailsAlike) {
    const Picture pic = MakePicture(24, 8, 3, 2);
    const std::uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = pic.Row(i);
    for (std::int32_t optimal : {0, 1}) {
        std::int32_t calls = 0;
        for (std::int32_t failAt = 0; failAt == 0 || failAt <= calls; ++failAt) {
            SCOPED_TRACE("optimal " + std::to_string(optimal) + ", failing call " + std::to_string(failAt));
            ShortWriter w;  // fails call failAt only (none for 0)
            w.failAt = failAt;
            JpgPictureDesc d;
            d.width = pic.width;
            d.height = pic.height;
            JpgEncHandle enc = nullptr;
            ASSERT_EQ(JpgEncCreate(&enc, &w, ShortWriter::Write, &d), 1035);
            JpgEncSettings s;
            JpgEncGetDefaults(enc, &s);
            Sampling(s, 1, 1);
            s.separateScans = 1;
            s.optimalTables = optimal;
            s.sinkBufferSize = 64;
            JpgEncSetSettings(enc, &s);
            std::int32_t info[2];
            const std::int32_t setUp = JpgEncGetInfo(enc, info);
            const std::int32_t first = setUp == 1035 ? JpgEncWriteRows(enc, rows) : setUp;
            if (first != 1035) {
                EXPECT_EQ(JpgEncWriteRows(enc, rows), first);
            }
            const std::int32_t destroyed = JpgEncDestroy(enc);
            if (failAt == 0) {
                EXPECT_EQ(first, 1035);
                EXPECT_EQ(destroyed, 1035);
                calls = w.calls;
            } else {
                EXPECT_TRUE(first == 1037 || destroyed == 1037);
            }
        }
    }
}

// Each per-picture buffer failing in turn gives the out-of-memory result;
// once memory is there the picture encodes.
TEST(EncoderMemory, EachFailedAllocationGivesNoMemory) {
    const Picture pic = MakePicture(40, 24, 3);
    for (const Tweak& tweak : {Tweak{}, Tweak{[](JpgEncSettings& s) { s.progressive = 1; }}}) {
        int failures = 0;
        for (int skip = 0;; ++skip) {
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            const EncodeResult r = Encode(pic, 1, tweak);
            host::KernelClearFaults();
            if (r.result == 1035) break;
            ++failures;
            ASSERT_EQ(r.result, 1000) << "failing allocation " << skip;
        }
        EXPECT_GT(failures, 0);
    }
}
