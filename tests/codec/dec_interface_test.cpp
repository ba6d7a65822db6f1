// The decoder's plain functions on files made by cjpeg and then altered:
// header errors with their codes, segment lengths, saved segments, settings
// rules, multi-scan damage, and robustness against cut and damaged files.

#include <gtest/gtest.h>

#include <functional>

#include "dec_helpers.h"
#include "host/kernel/faults.h"
#include "support/support.h"

using namespace dec_test;

namespace {

// Offset of a marker, with occurrence counted from 0. Each round searches a copy of the tail, so
// the hit is relative to `from`: with markers at 10 and 30, the first round finds 10 and moves
// `from` to 12, the second finds 18 and returns 12 + 18 = 30. A missing marker fails the test and
// yields 0, which keeps the callers' indexing going.
std::size_t At(const Bytes& f, std::uint8_t code, int occurrence = 0) {
    std::size_t from = 0;
    for (int i = 0;; ++i) {
        Bytes rest(f.begin() + static_cast<std::ptrdiff_t>(from), f.end());
        const std::ptrdiff_t p = FindMarker(rest, code);
        EXPECT_GE(p, 0) << "no marker " << int{code};
        if (p < 0) return 0;
        if (i == occurrence) return from + static_cast<std::size_t>(p);
        from += static_cast<std::size_t>(p) + 2;
    }
}

// Takes the file by value, so the shared files from Grey() and Colour() stay as they are. The new
// bytes end up in front of whatever was at `pos`.
Bytes Insert(Bytes f, std::size_t pos, const Bytes& what) {
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(pos), what.begin(), what.end());
    return f;
}

// Adds `extra` bytes at the end of the segment at `pos` and fixes its length.
Bytes Lengthen(Bytes f, std::size_t pos, std::size_t extra) {
    // The big-endian length counts its own two bytes but not the marker, so the segment ends at
    // pos + 2 + length. A one-component SOF has length 11 and ends 13 bytes after its FF.
    const std::size_t length = (std::size_t{f[pos + 2]} << 8) | f[pos + 3];
    f = Insert(f, pos + 2 + length, Bytes(extra, 0));
    f[pos + 2] = static_cast<std::uint8_t>((length + extra) >> 8);
    f[pos + 3] = static_cast<std::uint8_t>(length + extra);
    return f;
}

// Made once and shared by the tests, so cjpeg runs a single time; a test that alters the file has
// to copy it first. At 32 x 24 the picture is 4 x 3 blocks, or three bands of 8 rows.
const Bytes& Grey() {
    static const Bytes f = Cjpeg(MakePicture(32, 24, 1, 3), {});
    return f;
}

// Sampling 1x1 keeps all three components at full size, which makes an MCU 8 x 8 pixels. Without
// it cjpeg would subsample the chroma.
const Bytes& Colour() {
    static const Bytes f = Cjpeg(MakePicture(32, 24, 3, 3), {"-sample", "1x1"});
    return f;
}

// Builds a 40 x 24 colour file from a cjpeg scan script. Each entry ended by a semicolon is one
// scan, listing component indexes from 0: "0;\n1;\n2;\n" gives three scans of one component, "0
// 1;\n2;\n" puts the first two together.
Bytes Scans(const char* script, const std::vector<std::string>& more = {}) {
    support::TempDir dir;
    support::WriteFileText(dir / "scans.txt", script);
    std::vector<std::string> args{"-sample", "1x1", "-scans", (dir / "scans.txt").string()};
    args.insert(args.end(), more.begin(), more.end());
    return Cjpeg(MakePicture(40, 24, 3, 6), args);
}

// Goes only as far as the image info, so no rows are read. Creation is expected to succeed even
// for broken files; the header's error comes out of JpgDecGetInfo, and that is the code returned.
JpgResult HeaderResult(const Bytes& f, const Tweak& tweak = {}) {
    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    EXPECT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    JpgDecSettings s;
    JpgDecGetDefaults(&s);
    if (tweak) tweak(s);
    // The result is dropped here: a tweak that the settings call refuses shows only through the
    // info call that follows.
    JpgDecSetSettings(d, &s);
    JpgImageInfo info;
    const JpgResult r = JpgDecGetInfo(d, &info);
    JpgDecDestroy(d);
    return r;
}

// One row of the table below. The file is built by a function, so it is made only when its case
// runs, and the name identifies the case in a failure message.
struct Mutation {
    const char* name;
    std::function<Bytes()> make;
    JpgResult header;   // result of the header parse
};

}  // namespace

TEST(DecoderHeader, MalformedHeadersFailWithTheirCodes) {
    const Bytes& g = Grey();
    const Bytes& c = Colour();
    // Offsets from the FF of a marker: in SOF, 4 is the precision, 5-6 the height, 7-8 the width,
    // 9 the component count, then three bytes per component (id, sampling, quantisation table). In
    // SOS, 4 is the component count, followed by two bytes per component. In DHT, 4 is class and
    // id, and 5 to 20 are the counts of codes of 1 to 16 bits.
    const std::size_t sof = At(g, 0xC0), sos = At(g, 0xDA), dht = At(g, 0xC4), dqt = At(g, 0xDB);
    const std::size_t csos = At(c, 0xDA);
    // Changes one byte in a copy, so the cases don't affect each other or the shared files.
    auto set = [](Bytes f, std::size_t i, std::uint8_t v) {
        f[i] = v;
        return f;
    };
    // The cases rest on the order cjpeg writes: DQT, SOF, DHT, SOS. That is why turning the first
    // DHT into 0xC1 makes a second SOF. In the colour scan the ids sit at 5, 7 and 9, so copying 5
    // to 7 names a component twice. Lengths 0 and 1 are impossible because a length counts its own
    // two bytes. For 257 codes, the standard table's 12 codes get 257 - 12 = 245 more in the
    // 16-bit count.
    const Mutation cases[] = {
        {"no SOI", [&] { return set(g, 1, 0xD9); }, JpgCode::NoSoi},
        {"SOI later", [&] { return Insert(g, 0, {0x00, 0x00}); }, JpgCode::NoSoi},
        {"SOF3", [&] { return set(g, sof + 1, 0xC3); }, JpgCode::BadFrameMarker},
        {"SOF9", [&] { return set(g, sof + 1, 0xC9); }, JpgCode::BadFrameMarker},
        {"SOF2", [&] { return set(g, sof + 1, 0xC2); }, JpgCode::Progressive},
        {"DAC", [&] { return Insert(g, sof, {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x00}); }, JpgCode::Arithmetic},
        {"EOI before SOS", [&] { return Insert(g, sos, {0xFF, 0xD9}); }, JpgCode::NoSos},
        {"second SOF", [&] { return set(g, dht + 1, 0xC1); }, JpgCode::NoSos},
        {"12-bit", [&] { return set(g, sof + 4, 12); }, JpgCode::BadPrecision},
        {"sampling 0x50", [&] { return set(g, sof + 11, 0x50); }, JpgCode::BadSampling},
        {"sampling 0x01", [&] { return set(g, sof + 11, 0x01); }, JpgCode::BadSampling},
        {"no frame components", [&] { return set(g, sof + 9, 0); }, JpgCode::NoFrameComponents},
        {"five components", [&] { return set(g, sof + 9, 5); }, JpgCode::BadComponentCount},
        {"no scan components", [&] { return set(g, sos + 4, 0); }, JpgCode::NoScanComponents},
        {"unknown scan component", [&] { return set(c, csos + 9, 9); }, JpgCode::UnknownComponent},
        {"component twice", [&] { return set(c, csos + 7, c[csos + 5]); }, JpgCode::ComponentTwice},
        {"DQT id 4", [&] { return set(g, dqt + 4, 0x04); }, JpgCode::BadDqtId},
        {"DHT id 4", [&] { return set(g, dht + 4, 0x04); }, JpgCode::BadDhtId},
        {"DHT 257 codes", [&] { return set(g, dht + 20, static_cast<std::uint8_t>(g[dht + 20] + 257 - 12)); }, JpgCode::BadDhtCounts},
        {"DHT over-full", [&] { return set(g, dht + 5, 2); }, JpgCode::BadDhtCounts},
        {"DRI length 5", [&] { return Insert(g, sos, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}); }, JpgCode::BadDriLength},
        {"COM length 1", [&] { return Insert(g, sof, {0xFF, 0xFE, 0x00, 0x01}); }, JpgCode::OutOfRange},
        {"APP5 length 0 after SOF", [&] { return Insert(g, sos, {0xFF, 0xE5, 0x00, 0x00}); }, JpgCode::OutOfRange},
        {"empty", [&] { return Bytes{}; }, JpgCode::NoSoi},
        {"SOI only", [&] { return Bytes{0xFF, 0xD8}; }, JpgCode::BadFrameMarker},   // the supplied EOI
    };
    // The two DHT count cases depend on this table: no codes of 16 bits or 1 bit, one of 2 bits
    // and five of 3 bits. Two 1-bit codes then use up the whole code space, leaving no room for
    // the longer ones.
    ASSERT_EQ(g[dht + 20] + g[dht + 5] + g[dht + 6] + g[dht + 7], 0 + 0 + 1 + 5) << "standard DC table expected";
    for (const Mutation& m : cases) EXPECT_EQ(HeaderResult(m.make()), m.header) << m.name;
}

TEST(DecoderHeader, SegmentLengthsLenientOrStrict) {
    const Tweak strict = [](JpgDecSettings& s) { s.lenientLengths = 0; };
    // The length grows from 11 to 13 with two zero bytes after the component, more than the
    // component count calls for. The default settings skip the surplus; strict ones refuse it.
    const Bytes longSof = Lengthen(Grey(), At(Grey(), 0xC0), 2);
    EXPECT_EQ(HeaderResult(longSof), JpgCode::Ok);
    EXPECT_EQ(HeaderResult(longSof, strict), JpgCode::BadSofLength);
    // The whole picture must decode too, which shows that parsing resumes at the right place after
    // the surplus bytes.
    EXPECT_EQ(Decode(longSof, [](JpgDecSettings& s) { s.mmx = 0; }).result, JpgCode::Ok);
    const Bytes longSos = Lengthen(Grey(), At(Grey(), 0xDA), 2);
    EXPECT_EQ(HeaderResult(longSos), JpgCode::Ok);
    EXPECT_EQ(HeaderResult(longSos, strict), JpgCode::BadSosLength);
    Bytes shortSof = Grey();
    // Length 10 can't hold the one component, so this fails even with lenient lengths: leniency
    // covers only segments that are too long.
    shortSof[At(shortSof, 0xC0) + 3] -= 1;
    EXPECT_EQ(HeaderResult(shortSof), JpgCode::BadSofLength);
}

TEST(DecoderHeader, SavedMarkersAndComments) {
    const Bytes& g = Grey();
    // Each insertion goes directly before the first DQT and so after the previous one, which keeps
    // the segments in the order written here. The offset is looked up again every time because the
    // insertion has moved it. Length 0x0005 is two length bytes plus "abc".
    Bytes f = Insert(g, At(g, 0xDB), {0xFF, 0xE1, 0x00, 0x05, 'a', 'b', 'c'});      // APP1 before SOF: saved
    f = Insert(f, At(f, 0xDB), {0xFF, 0xEE, 0x00, 0x04, 'x', 'y'});                 // APP14, not Adobe
    f = Insert(f, At(f, 0xDB), {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});                 // COM
    f = Insert(f, At(f, 0xDA), {0xFF, 0xE2, 0x00, 0x03, 'z'});                      // APP2 after SOF: skipped
    f = Insert(f, At(f, 0xDA), {0xFF, 0xEE, 0x00, 0x03, 'q'});                      // APP14 after SOF: saved
    f = Insert(f, At(f, 0xDA), {0xFF, 0xFE, 0x00, 0x05, 'y', 'o', 'u'});            // COM
    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    std::int32_t code = -1, length = -1;
    const std::uint8_t* data = nullptr;
    std::vector<std::pair<int, std::string>> markers;
    // Three saved segments and then the end, reported as code 0 with length 0. No settings or info
    // call is needed first, though the list already holds the APP14 that follows the frame.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(JpgDecNextMarker(d, &code, &length, &data), JpgCode::Ok);
        markers.emplace_back(code, std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    }
    const std::vector<std::pair<int, std::string>> expected{{0xE1, "abc"}, {0xEE, "xy"}, {0xEE, "q"}, {0, ""}};
    EXPECT_EQ(markers, expected) << "APP0 and APPn after the frame are not handed out";
    EXPECT_EQ(JpgDecNextMarker(d, &code, &length, &data), JpgCode::Ok);
    EXPECT_EQ(code, 0) << "stays 0";
    std::vector<std::string> comments;
    // Unlike the marker list, the comment list starts over after its end: the third call gives
    // null and the fourth "hi" again.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(JpgDecNextComment(d, &data, &length), JpgCode::Ok);
        comments.push_back(data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)) : "<null>");
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"hi", "you", "<null>", "hi"}));
    JpgDecDestroy(d);
}

TEST(DecoderHeader, EmptyCommentIsNotTheEndOfTheList) {
    const Bytes& g = Grey();
    Bytes f = Insert(g, At(g, 0xDB), {0xFF, 0xFE, 0x00, 0x03, 'a'});
    // Length 2 covers only the length field itself, so the comment has no data. It must come back
    // as a non-null pointer with length 0, since a null pointer means the end.
    f = Insert(f, At(f, 0xDB), {0xFF, 0xFE, 0x00, 0x02});       // COM without data
    f = Insert(f, At(f, 0xDB), {0xFF, 0xFE, 0x00, 0x03, 'b'});
    f = Insert(f, At(f, 0xDB), {0xFF, 0xE3, 0x00, 0x02});       // APP3 without data
    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    std::vector<std::string> comments;
    const std::uint8_t* data = nullptr;
    std::int32_t length = -1;
    // Three comments and the end. A reader that took length 0 for the end would stop after "a" and
    // miss "b".
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(JpgDecNextComment(d, &data, &length), JpgCode::Ok);
        comments.push_back(data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)) : "<null>");
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"a", "", "b", "<null>"}));
    std::int32_t code = 0;
    ASSERT_EQ(JpgDecNextMarker(d, &code, &length, &data), JpgCode::Ok);
    EXPECT_EQ(code, 0xE3);
    EXPECT_EQ(length, 0);
    EXPECT_NE(data, nullptr) << "an empty saved segment still has its data pointer";
    JpgDecDestroy(d);
}

TEST(DecoderHeader, InfoWords) {
    Bytes f = Colour();
    const std::size_t app0 = At(f, 0xE0);
    // Offsets 4 to 8 hold "JFIF" and its zero byte, so the version starts at 9, the units are at
    // 11 and the two densities at 12 and 14.
    f[app0 + 9] = 1;                       // JFIF 1.2
    f[app0 + 10] = 2;
    f[app0 + 11] = 1;                      // dots per inch
    // Big-endian 0x012C is 256 + 44 = 300, for both directions.
    f[app0 + 12] = 0x01, f[app0 + 13] = 0x2C;
    f[app0 + 14] = 0x01, f[app0 + 15] = 0x2C;
    const Decoded d = Decode(f);
    ASSERT_EQ(d.result, JpgCode::Ok);
    const JpgImageInfo& i = d.info;
    // The 32 x 24 picture with 8 x 8 MCUs gives 4 MCUs per row, 3 MCU rows and 32 * 3 = 96 bytes
    // per row. The quantiser reads 1 because Decode asks for the info before it reads any rows;
    // LifecycleCalls checks the value after the start.
    const struct {
        const char* word;
        std::int32_t actual, expected;
    } words[] = {{"width", i.width, 32}, {"height", i.height, 24}, {"rows per call", i.rowsPerCall, 8},
                 {"bytes per pixel", i.bytesPerPixel, 3}, {"bytes per row", i.bytesPerRow, 96},
                 {"colour model", i.colourModel, 1}, {"components", i.componentCount, 3},
                 {"second id", i.components[1].id, 2},
                 {"quantiser before decoding", i.components[1].quant[0], 1},
                 {"MCUs per row", i.mcusPerRow, 4}, {"MCU rows", i.mcuRows, 3}, {"JFIF", i.jfifPresent, 1},
                 {"major", i.jfifMajor, 1}, {"minor", i.jfifMinor, 2}, {"units", i.densityUnits, 1},
                 {"x density", i.xDensity, 300}, {"y density", i.yDensity, 300}};
    for (const auto& w : words) EXPECT_EQ(w.actual, w.expected) << w.word;
    // An APP0 of 7 data bytes is skipped without effect.
    Bytes shortApp0 = Insert(Grey(), At(Grey(), 0xE0), {0xFF, 0xE0, 0x00, 0x09, 'J', 'F', 'I', 'F', 0, 9, 9});
    // Length 9 is two length bytes and 7 of data, too few for a JFIF header. The minor version
    // reported is the 1 from cjpeg's own APP0, not a 9 from the inserted one.
    EXPECT_EQ(Decode(shortApp0).info.jfifMinor, 1);
}

TEST(DecoderInterface, ResizeAndFourByteSettings) {
    const Bytes f = Cjpeg(MakePicture(64, 32, 3, 1), {"-sample", "1x1"});
    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    JpgImageInfo info;
    // Reads the header first, so the settings call below knows the output size when it judges the
    // resize.
    ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
    JpgDecSettings s;
    JpgDecGetDefaults(&s);
    s.scale = 4;
    s.resize = 1;
    // Scale 4 turns 64 x 32 into 16 x 8, and 4 x 2 is exactly a quarter of that, the smallest
    // resize that is not dropped.
    s.resizeWidth = 4;   // a quarter of 16 x 8
    s.resizeHeight = 2;
    s.mmx = 1;
    // Refused, yet the settings are kept: the info shows the resized width, and reading rows then
    // fails.
    EXPECT_EQ(JpgDecSetSettings(d, &s), JpgCode::ResizeRefused);
    ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
    EXPECT_EQ(info.outputWidth, 4) << "the kept resize is reported";
    std::vector<std::uint8_t> row(4096);
    // All the row pointers share one buffer; that is enough here because no read in this test is
    // expected to deliver pixels.
    std::vector<std::uint8_t*> rows(32, row.data());
    EXPECT_EQ(JpgDecReadRows(d, rows.data()), JpgCode::BadScale);
    s.resizeWidth = 3;   // below a quarter: dropped, then scale 4 is refused at the start
    EXPECT_EQ(JpgDecSetSettings(d, &s), JpgCode::Ok);
    s.mmx = 0;
    s.resizeWidth = 4;
    s.fourByteOutput = 1;
    EXPECT_EQ(JpgDecSetSettings(d, &s), JpgCode::Ok) << "without MMX resize and 4-byte output are cleared";
    ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
    // 64 / 4 = 16: the scale still applies, while the resize to 4 and the fourth byte are gone.
    EXPECT_EQ(info.outputWidth, 16);
    EXPECT_EQ(info.bytesPerPixel, 3);
    s.scale = 0;
    EXPECT_EQ(JpgDecSetSettings(d, &s), JpgCode::OutOfRange);
    // A resize kept at scale 1 is refused, and the start then fails with 1040.
    s.scale = 1;
    s.mmx = 1;
    s.fourByteOutput = 0;
    s.resizeWidth = 32;
    s.resizeHeight = 16;
    EXPECT_EQ(JpgDecSetSettings(d, &s), JpgCode::ResizeRefused);
    EXPECT_EQ(JpgDecReadRows(d, rows.data()), JpgCode::ResizeAtStart);
    JpgDecDestroy(d);

    // Before the header is known the output size counts as 0: the resize is dropped.
    const Decoded early = Decode(f, [](JpgDecSettings& s2) {
        s2.mmx = 1;
        s2.resize = 1;
        s2.resizeWidth = 32;
        s2.resizeHeight = 16;
    });
    // Decode passes its settings before it asks for the info, so the resize to 32 x 16 disappears
    // and the full width of 64 comes out.
    EXPECT_EQ(early.result, JpgCode::Ok);
    EXPECT_EQ(early.info.outputWidth, 64);
}

TEST(DecoderInterface, LifecycleCalls) {
    EXPECT_EQ(JpgDecDestroy(nullptr), JpgCode::Ok);
    EXPECT_EQ(JpgDecReserved1(0), JpgCode::NotImplemented);
    EXPECT_EQ(JpgDecReserved2(0), JpgCode::NotImplemented);
    EXPECT_EQ(JpgDecNoOp(nullptr, 5), JpgCode::Ok);
    // A missing decoder gives an error code here, whereas destroying null above counts as success.
    EXPECT_EQ(JpgDecGetInfo(nullptr, nullptr), JpgCode::OutOfRange);

    const Bytes& f = Grey();
    const Decoded headerOnly = Decode(f, [](JpgDecSettings& s) { s.headerOnly = 1; });
    // With headerOnly set the info is still delivered, and it is the row reading that ends in this
    // code.
    EXPECT_EQ(headerOnly.result, JpgCode::HeaderOnly);

    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    std::int32_t percent = -1;
    // Asking for progress already starts the decoding, although it reports 0 percent. This is why
    // the quantisers below are no longer 1.
    EXPECT_EQ(JpgDecGetProgress(d, &percent), JpgCode::Ok);
    EXPECT_EQ(percent, 0);
    JpgImageInfo info;
    ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
    EXPECT_NE(info.components[0].quant[0], 1) << "quantisers are bound once decoding started";
    std::vector<std::uint8_t> band(32 * 8);
    std::uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = band.data() + 32 * i;
    // The refused call must not use up a band: the three calls that follow still deliver all 24
    // rows and bring the progress to 100.
    EXPECT_EQ(JpgDecReadRows(d, nullptr), JpgCode::OutOfRange) << "no rows to write into";
    for (int y = 0; y < 24; y += 8) EXPECT_EQ(JpgDecReadRows(d, rows), JpgCode::Ok);
    EXPECT_EQ(JpgDecGetProgress(d, &percent), JpgCode::Ok);
    EXPECT_EQ(percent, 100);
    JpgDecDestroy(d);
}

TEST(DecoderInterface, ScaleSetAfterTheStartChangesNothing) {
    // The caller's rows were sized from the info at the start; a new scale
    // must not shrink the bands or the row width it reports afterwards.
    const Bytes& f = Grey();
    // The reference picture is decoded without MMX, while the second run keeps the defaults; the
    // two must agree byte for byte.
    const Decoded plain = Decode(f, [](JpgDecSettings& s) { s.mmx = 0; });
    ASSERT_EQ(plain.result, JpgCode::Ok);
    MemoryInput in{&f};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    JpgDecSettings s;
    JpgDecGetDefaults(&s);
    ASSERT_EQ(JpgDecSetSettings(d, &s), JpgCode::Ok);
    std::vector<std::uint8_t> picture(32 * 24);
    std::uint8_t* rows[8];
    for (int y = 0; y < 24; y += 8) {
        // The rows point straight into the picture, so each band lands in its place: y = 8 and i =
        // 3 is row 11, at offset 352.
        for (int i = 0; i < 8; ++i) rows[i] = picture.data() + 32 * (y + i);
        ASSERT_EQ(JpgDecReadRows(d, rows), JpgCode::Ok);
        // Set after the first band and kept for the rest. If it took effect, the width would fall
        // from 32 to 4. The settings call still answers Ok.
        s.scale = 8;
        ASSERT_EQ(JpgDecSetSettings(d, &s), JpgCode::Ok);
        JpgImageInfo info;
        ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
        EXPECT_EQ(info.outputWidth, 32);
        EXPECT_EQ(info.rowsPerCall, 8);
    }
    std::int32_t percent = 0;
    EXPECT_EQ(JpgDecGetProgress(d, &percent), JpgCode::Ok);
    EXPECT_EQ(percent, 100);
    JpgDecDestroy(d);
    EXPECT_EQ(picture, plain.picture.pixels);
}

TEST(DecoderInterface, EmptyFramesAndTwoComponents) {
    Bytes empty = Grey();
    const std::size_t sof = At(empty, 0xC0);
    // Height 0 leaves nothing to decode, so the progress is 100 from the start.
    empty[sof + 5] = empty[sof + 6] = 0;
    MemoryInput in{&empty};
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
    std::int32_t percent = -1;
    EXPECT_EQ(JpgDecGetProgress(d, &percent), JpgCode::Ok);
    EXPECT_EQ(percent, 100);
    JpgDecDestroy(d);

    // Width 0: rows of no pixels, nothing decoded.
    for (const Bytes* src : {&Grey(), &Colour()}) {
        Bytes narrow = *src;
        const std::size_t at = At(narrow, 0xC0);
        // Only the width becomes 0. The height stays 24, so Decode still asks for every band and
        // copies nothing from it.
        narrow[at + 7] = narrow[at + 8] = 0;
        const Decoded n = Decode(narrow, [](JpgDecSettings& s) { s.mmx = 0; });
        EXPECT_EQ(n.result, JpgCode::Ok);
        EXPECT_EQ(n.info.outputWidth, 0);
        EXPECT_EQ(n.info.outputHeight, 24);
    }

    // Frame of components 1 and 2, both in the first scan.
    Bytes two = Scans("0 1;\n2;\n");
    const std::size_t s = At(two, 0xC0);
    // Removes the third component from the frame: its three bytes at offsets 16 to 18 go, the
    // count becomes 2 and the length drops from 17 to 14. The first scan names only the two that
    // remain, so the component count is the one thing left to refuse.
    two[s + 3] -= 3;
    two[s + 9] = 2;
    two.erase(two.begin() + static_cast<std::ptrdiff_t>(s) + 16, two.begin() + static_cast<std::ptrdiff_t>(s) + 19);
    EXPECT_EQ(HeaderResult(two), JpgCode::BadComponentCount);
}

TEST(DecoderInterface, FourComponentsReportTheirModelAndAreRefused) {
    // A fourth frame component that no scan holds.
    Bytes f = Colour();
    const std::size_t sof = At(f, 0xC0);
    // Three components end at offset 10 + 3 * 3 = 19, where the fourth goes with id 4, sampling
    // 1x1 and table 0. The length grows by its three bytes, from 17 to 20.
    f[sof + 3] += 3;
    f[sof + 9] = 4;
    f = Insert(f, sof + 19, {4, 0x11, 0});
    const Decoded cmyk = Decode(f);
    // Decode keeps the info even when its result is a failure, so the model of a refused picture
    // can still be checked.
    EXPECT_EQ(cmyk.info.colourModel, 2);
    EXPECT_EQ(cmyk.info.componentCount, 4);
    EXPECT_EQ(cmyk.result, JpgCode::NoOutputLayout);
    // An Adobe APP14 segment: 0x0E is two length bytes and 12 of data, whose last byte is the
    // colour transform. Transform 2 stands for YCCK, which changes the reported model from 2 to
    // 1000.
    const Bytes adobe = Insert(f, At(f, 0xC0), {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
    const Decoded ycck = Decode(adobe);
    EXPECT_EQ(ycck.info.colourModel, 1000);
    EXPECT_EQ(ycck.result, JpgCode::NoOutputLayout);
}

TEST(DecoderInterface, GreySubsampledRefusedAtStart) {
    Bytes f = Grey();
    // A lone component with 2x2 sampling passes the header check, and only the start of decoding
    // refuses it. The missing quantisation table below is also tested through a full decode.
    f[At(f, 0xC0) + 11] = 0x22;
    EXPECT_EQ(HeaderResult(f), JpgCode::Ok);
    EXPECT_EQ(Decode(f).result, JpgCode::NoOutputLayout);
    Bytes q = Grey();
    q[At(q, 0xC0) + 12] = 3;   // no such quantisation table
    EXPECT_EQ(Decode(q).result, JpgCode::NoQuantTable);
    EXPECT_EQ(Decode(Grey(), [](JpgDecSettings& s) { s.idctMode = 4; }).result, JpgCode::BadScale);
}

TEST(DecoderScans, MissingLaterScanDecodesDamaged) {
    const Bytes full = Scans("0;\n1;\n2;\n");
    // Cuts in front of the third SOS, so the Cr scan is missing, and closes the file with an EOI.
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(At(full, 0xDA, 2)));
    cut.insert(cut.end(), {0xFF, 0xD9});
    const Decoded d = Decode(cut, [](JpgDecSettings& s) { s.mmx = 0; });
    EXPECT_EQ(d.result, JpgCode::Ok);
    EXPECT_EQ(d.damaged, 1);
    const Decoded whole = Decode(full, [](JpgDecSettings& s) { s.mmx = 0; });
    EXPECT_EQ(whole.damaged, 0);
    // The scans that exist still deliver: blue depends on Y and Cb only.
    ASSERT_EQ(d.picture.pixels.size(), whole.picture.pixels.size());
    // Steps from one blue byte to the next. Green and red need Cr and may differ from the whole
    // file's.
    for (std::size_t i = 0; i < d.picture.pixels.size(); i += 3) ASSERT_EQ(d.picture.pixels[i], whole.picture.pixels[i]) << i;
}

TEST(DecoderScans, SegmentsBetweenScansAreSavedButTheMarkerEndStays) {
    // An APP14 and a COM between the scans are saved while the scans are set
    // up; a marker list whose end was already handed out stays at its end.
    Bytes f = Scans("0;\n1;\n2;\n");
    // Goes in front of the second SOS: an APP14 holding "m" and a COM holding "c", each with
    // length 3 for one byte of data.
    f = Insert(f, At(f, 0xDA, 1), {0xFF, 0xEE, 0x00, 0x03, 'm', 0xFF, 0xFE, 0x00, 0x03, 'c'});
    for (const bool readEndFirst : {false, true}) {
        MemoryInput in{&f};
        JpegDecoder* d = nullptr;
        ASSERT_EQ(JpgDecCreate(&d, &in, ReadMemory), JpgCode::Ok);
        std::int32_t code = -1, length = -1;
        const std::uint8_t* data = nullptr;
        if (readEndFirst) {
            ASSERT_EQ(JpgDecNextMarker(d, &code, &length, &data), JpgCode::Ok);
            ASSERT_EQ(code, 0) << "cjpeg writes no saved segment";
        }
        std::int32_t percent = -1;
        // Starts the decoding, which walks through all the scans and meets the two segments.
        // Before this call the marker list holds nothing.
        ASSERT_EQ(JpgDecGetProgress(d, &percent), JpgCode::Ok);
        ASSERT_EQ(JpgDecNextMarker(d, &code, &length, &data), JpgCode::Ok);
        // If the end was handed out earlier, the list stays at 0 although an APP14 has been saved
        // since; otherwise the new segment is returned. The comment list was not read before, so
        // "c" is found either way.
        EXPECT_EQ(code, readEndFirst ? 0 : 0xEE) << readEndFirst;
        ASSERT_EQ(JpgDecNextComment(d, &data, &length), JpgCode::Ok);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)), "c");
        JpgDecDestroy(d);
    }
}

TEST(DecoderScans, DataEndingEarlyFailsPastTheEnd) {
    // The scan's data stops halfway: the MCUs after it read zeros until one
    // runs more than two words past the data.
    const Bytes f = Cjpeg(MakePicture(64, 64, 1, 7), {"-quality", "90"});
    const std::size_t sos = At(f, 0xDA);
    // The scan's data starts behind the SOS header, at the marker's two bytes plus the length.
    // Half of what follows is kept.
    const std::size_t data = sos + 2 + ((std::size_t{f[sos + 2]} << 8) | f[sos + 3]);
    Bytes cut(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(data + (f.size() - data) / 2));
    cut.insert(cut.end(), {0xFF, 0xD9});
    MemoryInput in{&cut};
    JpegDecoder* dec = nullptr;
    ASSERT_EQ(JpgDecCreate(&dec, &in, ReadMemory), JpgCode::Ok);
    std::vector<std::uint8_t> band(64 * 8);
    std::uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = band.data() + 64 * i;
    int goodBands = 0;
    JpgResult r = JpgCode::Ok;
    while (goodBands < 8 && (r = JpgDecReadRows(dec, rows)) == JpgCode::Ok) ++goodBands;
    EXPECT_EQ(r, JpgCode::PastSegmentEnd);
    // The picture has 8 bands and about half of the data is left, so at least three bands must
    // come out before the failure.
    EXPECT_GE(goodBands, 3) << "the bands before the end decode";
    // A caller that goes on asking gets the same failure, not another read.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(JpgDecReadRows(dec, rows), JpgCode::PastSegmentEnd);
    JpgDecDestroy(dec);
}

TEST(DecoderScans, RestartMarkerOutOfTurn) {
    // "1B" puts a restart marker after every MCU, and the 64 x 16 picture has 16 of them. The
    // markers count 0xD0 to 0xD7 in turn, so 0xD3 in the place of 0xD2 is out of step.
    Bytes f = Cjpeg(MakePicture(64, 16, 1, 2), {"-restart", "1B"});
    const std::size_t rst2 = At(f, 0xD2);
    f[rst2 + 1] = 0xD3;
    EXPECT_EQ(Decode(f).result, JpgCode::BadRestart);
    // In a later scan the same fault only damages the picture.
    Bytes m = Scans("0;\n1;\n2;\n", {"-restart", "1B"});
    const std::size_t third = At(m, 0xDA, 2);
    Bytes tail(m.begin() + static_cast<std::ptrdiff_t>(third), m.end());
    // Searches from the third scan on, because the earlier scans have a 0xD1 of their own; adding
    // `third` turns the hit into an offset in the whole file.
    const std::size_t r = third + static_cast<std::size_t>(FindMarker(tail, 0xD1));
    m[r + 1] = 0xD5;
    const Decoded d = Decode(m);
    EXPECT_EQ(d.result, JpgCode::Ok);
    EXPECT_EQ(d.damaged, 1);
}

TEST(DecoderRobustness, EveryTruncationReturnsACode) {
    const Bytes files[] = {Cjpeg(MakePicture(24, 16, 3, 1), {"-sample", "1x1", "-restart", "1B"}),
                           Scans("0;\n1;\n2;\n"), Grey()};
    for (const Bytes& f : files) {
        // Tries every length from the empty file to one byte short of the full one, each with and
        // without MMX. Any code in the range will do, since a late cut may still give a picture.
        for (std::size_t n = 0; n < f.size(); ++n) {
            const Bytes cut(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
            for (int mmx : {0, 1}) {
                const JpgResult r = Decode(cut, [mmx](JpgDecSettings& s) { s.mmx = mmx; }).result;
                EXPECT_TRUE(r == JpgCode::Ok || (r >= 1000 && r <= 1046)) << "cut at " << n << ": " << r;
            }
        }
    }
}

TEST(DecoderRobustness, DamagedBytesNeverCrash) {
    const Bytes files[] = {Cjpeg(MakePicture(40, 40, 3, 1), {"-sample", "1x1", "-restart", "2B"}),
                           Scans("0;\n1 2;\n", {"-restart", "1"}), Cjpeg(MakePicture(40, 40, 1, 1), {"-quality", "10"})};
    // The fixed start value makes every run alter the same bytes, so a failure can be repeated.
    std::uint32_t state = 99;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (const Bytes& f : files) {
        for (int i = 0; i < 1500; ++i) {
            Bytes b = f;
            // The top two bits give 0 to 3, so each copy gets one to four changes.
            const int changes = 1 + static_cast<int>(next() >> 30);
            // In an assignment the right side is evaluated first, so the new byte is drawn before
            // its position. The shifts drop the low bits, which repeat quickly in this kind of
            // generator.
            for (int k = 0; k < changes; ++k) b[(next() >> 8) % b.size()] = static_cast<std::uint8_t>(next() >> 24);
            // Even rounds run without MMX and odd rounds with it.
            const Decoded d = Decode(b, [&](JpgDecSettings& s) { s.mmx = static_cast<std::int32_t>(i & 1); });
            EXPECT_TRUE(d.result == JpgCode::Ok || (d.result >= 1000 && d.result <= 1046)) << d.result;
        }
    }
}

// Each per-picture buffer failing in turn gives the out-of-memory result,
// with nothing left behind; once memory is there the picture decodes.
TEST(DecoderMemory, EachFailedAllocationGivesNoMemory) {
    for (const Bytes& file : {Colour(), Grey(), Scans("0;\n1;\n2;\n")}) {
        int failures = 0;
        // Moves the failure one allocation further each round. The loop ends when the decode
        // succeeds, which means the fault lay beyond the last allocation it made.
        for (int skip = 0;; ++skip) {
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            const Decoded d = Decode(file);
            // Has to come before the break: a fault that was not used up would otherwise hit the
            // next file or a later test.
            host::KernelClearFaults();
            if (d.result == JpgCode::Ok) break;
            ++failures;
            // ASSERT also ends the loop, which has no limit of its own, when some other code comes
            // back.
            ASSERT_EQ(d.result, JpgCode::NoMemory) << "failing allocation " << skip;
        }
        // Shows that the fault was really hit; otherwise a decode that succeeds in the first round
        // would pass without testing anything.
        EXPECT_GT(failures, 0);
    }
}
