// Row converters: byte orders and 16-bit cells against pixman, index and
// 1-bit sources, and the pairs ConvChoose refuses.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/low/row_conv.h"
#include "host/kernel/faults.h"

namespace {

std::vector<BYTE> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) b = BYTE(rng());
    return v;
}

// One row of `count` pixels converted by pixman from one format to another.
std::vector<BYTE> PixmanRow(pixman_format_code_t from, const std::vector<BYTE>& src, pixman_format_code_t to,
                            int count) {
    const int fromBytes = PIXMAN_FORMAT_BPP(from) / 8, toBytes = PIXMAN_FORMAT_BPP(to) / 8;
    const int fromStride = (count * fromBytes + 3) & ~3, toStride = (count * toBytes + 3) & ~3;
    std::vector<std::uint32_t> in(std::size_t(fromStride) / 4), out(std::size_t(toStride) / 4);
    std::memcpy(in.data(), src.data(), std::size_t(count) * fromBytes);
    pixman_image_t* s = pixman_image_create_bits(from, count, 1, in.data(), fromStride);
    pixman_image_t* d = pixman_image_create_bits(to, count, 1, out.data(), toStride);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, count, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    std::vector<BYTE> bytes(std::size_t(count) * toBytes);
    std::memcpy(bytes.data(), out.data(), bytes.size());
    return bytes;
}

// Pixman fills the unused byte of a 32-bit pixel; the converters write 0 there.
std::vector<BYTE> UnusedByteZero(std::vector<BYTE> bytes, std::int32_t format) {
    if (format >= PixBgrx32 && format <= PixXrgb32) {
        const std::size_t unused = format <= PixRgbx32 ? 3 : 0;
        for (std::size_t i = unused; i < bytes.size(); i += 4) bytes[i] = 0;
    }
    return bytes;
}

std::vector<BYTE> Convert(RowConverter conv, const ConvState& state, const std::vector<BYTE>& src, int count,
                          int destBytes, int x = 0, int y = 0) {
    std::vector<BYTE> out(std::size_t(count) * destBytes + 8, 0xCD);
    conv(out.data(), src.data(), count, &state, x, y);
    for (std::size_t i = std::size_t(count) * destBytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << "wrote past the run";
    out.resize(std::size_t(count) * destBytes);
    return out;
}

struct Format {
    std::int32_t format;
    pixman_format_code_t pixman;
    int bytes;
};
// Memory byte orders: pixman names formats by their little-endian words.
const Format kFormats[] = {{PixBgr24, PIXMAN_r8g8b8, 3},   {PixRgb24, PIXMAN_b8g8r8, 3},
                           {PixBgrx32, PIXMAN_x8r8g8b8, 4}, {PixRgbx32, PIXMAN_x8b8g8r8, 4},
                           {PixXbgr32, PIXMAN_r8g8b8x8, 4}, {PixXrgb32, PIXMAN_b8g8r8x8, 4}};

struct Layout {
    const char* name;
    std::int32_t shifts[3], widths[3];  // blue, green, red
    pixman_format_code_t pixman;
};
const Layout kLayouts[] = {{"565 red high", {0, 5, 11}, {5, 6, 5}, PIXMAN_r5g6b5},
                           {"565 blue high", {11, 5, 0}, {5, 6, 5}, PIXMAN_b5g6r5},
                           {"555 red high", {0, 5, 10}, {5, 5, 5}, PIXMAN_x1r5g5b5},
                           {"555 blue high", {10, 5, 0}, {5, 5, 5}, PIXMAN_x1b5g5r5},
                           {"444", {0, 4, 8}, {4, 4, 4}, PIXMAN_x4r4g4b4}};

const int kDither[3][4] = {{3, 1, 0, 2}, {0, 3, 2, 1}, {3, 0, 1, 2}};

// The source with each pixel's dither add applied, saturated: pixman's
// truncation of it is the dithered cell.
std::vector<BYTE> WithDitherAdds(const std::vector<BYTE>& src, int pixelBytes, int count, const Layout& l, int x,
                                 int y) {
    std::vector<BYTE> out = src;
    for (int i = 0; i < count; ++i) {
        const int p = 2 * (y & 1) + ((x + i) & 1);
        for (int c = 0; c < 3; ++c) {
            BYTE& v = out[std::size_t(i) * pixelBytes + c];
            v = BYTE(std::min(255, v + (kDither[c][p] << (6 - l.widths[c]))));
        }
    }
    return out;
}

RowConverter Choose(std::int32_t format, const std::int32_t* shifts, const std::int32_t* widths, int kind,
                    const BYTE* palette, ConvState* state, int width = 64) {
    return ConvChoose(format, shifts, widths, kind, palette, state, width, 1, width, 1);
}

}  // namespace

TEST(RowConv, ByteOrdersMatchPixman) {
    const int count = 37;
    const std::vector<BYTE> src24 = RandomBytes(std::size_t(count) * 3, 1);
    std::vector<BYTE> src32 = RandomBytes(std::size_t(count) * 4, 2);
    for (int i = 0; i < count; ++i) src32[std::size_t(i) * 4 + 3] = BYTE(i % 2 ? 0xFF : 0);  // never reaches the output
    for (const Format& f : kFormats) {
        ConvState state;
        ConvClear(&state);
        RowConverter conv = Choose(f.format, nullptr, nullptr, kConvSrc24, nullptr, &state);
        ASSERT_NE(conv, nullptr) << f.format;
        EXPECT_EQ(Convert(conv, state, src24, count, f.bytes), UnusedByteZero(PixmanRow(PIXMAN_r8g8b8, src24, f.pixman, count), f.format))
            << "24-bit into format " << f.format;
        conv = Choose(f.format, nullptr, nullptr, kConvSrc32, nullptr, &state);
        if (f.format == PixBgr24 || f.format == PixBgrx32) {
            EXPECT_EQ(conv, nullptr) << f.format;
        } else {
            ASSERT_NE(conv, nullptr) << f.format;
            EXPECT_EQ(Convert(conv, state, src32, count, f.bytes), UnusedByteZero(PixmanRow(PIXMAN_x8r8g8b8, src32, f.pixman, count), f.format))
                << "32-bit into format " << f.format;
        }
        ConvFree(&state);
    }
}

TEST(RowConv, SixteenBitCellsAreTheDitheredTruncation) {
    const int count = 41;
    for (const Layout& l : kLayouts) {
        for (int kind : {kConvSrc24, kConvSrc32}) {
            const int pb = kind == kConvSrc24 ? 3 : 4;
            const std::vector<BYTE> src = RandomBytes(std::size_t(count) * pb, 7 + kind);
            ConvState state;
            ConvClear(&state);
            RowConverter conv = Choose(Pix16, l.shifts, l.widths, kind, nullptr, &state);
            ASSERT_NE(conv, nullptr) << l.name;
            for (int x : {0, 1, 6}) {
                for (int y : {0, 1, 2}) {
                    const auto want = PixmanRow(kind == kConvSrc24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8,
                                                WithDitherAdds(src, pb, count, l, x, y), l.pixman, count);
                    EXPECT_EQ(Convert(conv, state, src, count, 2, x, y), want)
                        << l.name << " kind " << kind << " at " << x << "," << y;
                }
            }
            ConvFree(&state);
        }
    }
}

TEST(RowConv, Undithered565MatchesPixman) {
    const int count = 29;
    const std::vector<BYTE> src = RandomBytes(std::size_t(count) * 3, 5);
    std::vector<WORD> out(static_cast<std::size_t>(count));
    ConvBgr24To565(out.data(), src.data(), count);
    std::vector<BYTE> bytes(out.size() * 2);
    for (std::size_t i = 0; i < out.size(); ++i) bytes[2 * i] = BYTE(out[i]), bytes[2 * i + 1] = BYTE(out[i] >> 8);
    EXPECT_EQ(bytes, PixmanRow(PIXMAN_r8g8b8, src, PIXMAN_r5g6b5, count));
}

TEST(RowConv, IndexAndBitSourcesConvertTheirPaletteColours) {
    const std::vector<BYTE> palette = RandomBytes(1024, 9);  // blue, green, red, unused
    const int count = 45;
    const std::vector<BYTE> indexes = RandomBytes(std::size_t(count), 10);
    std::vector<BYTE> colours(std::size_t(count) * 3);
    for (int i = 0; i < count; ++i) std::memcpy(&colours[std::size_t(i) * 3], &palette[std::size_t(indexes[i]) * 4], 3);

    const std::vector<BYTE> bits = RandomBytes(6, 11);  // 45 one-bit pixels
    std::vector<BYTE> expanded(static_cast<std::size_t>(count));
    ConvExpandBits(expanded.data(), bits.data(), count);
    std::vector<BYTE> bitColours(std::size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(expanded[i], (bits[i / 8] >> (7 - i % 8)) & 1) << i;
        std::memcpy(&bitColours[std::size_t(i) * 3], &palette[std::size_t(expanded[i]) * 4], 3);
    }

    for (const Format& f : kFormats) {
        for (int kind : {kConvSrcIndex, kConvSrcBits}) {
            ConvState state;
            ConvClear(&state);
            RowConverter conv = Choose(f.format, nullptr, nullptr, kind, palette.data(), &state, count);
            ASSERT_NE(conv, nullptr);
            EXPECT_EQ(state.bitSource, kind == kConvSrcBits ? 1 : 0);
            const auto& src = kind == kConvSrcBits ? expanded : indexes;
            const auto& want = kind == kConvSrcBits ? bitColours : colours;
            EXPECT_EQ(Convert(conv, state, src, count, f.bytes), UnusedByteZero(PixmanRow(PIXMAN_r8g8b8, want, f.pixman, count), f.format))
                << "format " << f.format << " kind " << kind;
            ConvFree(&state);
        }
    }
    // Without memory for the expanded row a 1-bit source has no converter.
    ConvState starved;
    ConvClear(&starved);
    host::KernelAddFault(host::KernelFault::Allocation, 0, 1);
    EXPECT_EQ(Choose(kFormats[0].format, nullptr, nullptr, kConvSrcBits, palette.data(), &starved, count), nullptr);
    host::KernelClearFaults();
    EXPECT_EQ(starved.bitRow, nullptr);
    ConvFree(&starved);
    for (const Layout& l : kLayouts) {
        ConvState state;
        ConvClear(&state);
        RowConverter conv = Choose(Pix16, l.shifts, l.widths, kConvSrcIndex, palette.data(), &state);
        ASSERT_NE(conv, nullptr);
        for (int x : {0, 1}) {
            for (int y : {0, 1}) {
                EXPECT_EQ(Convert(conv, state, indexes, count, 2, x, y),
                          PixmanRow(PIXMAN_r8g8b8, WithDitherAdds(colours, 3, count, l, x, y), l.pixman, count))
                    << l.name << " at " << x << "," << y;
            }
        }
        ConvFree(&state);
    }
}

TEST(RowConv, PaletteTableUsesTheFormatsByteOrder) {
    BYTE palette[1024] = {};
    palette[0] = 0x11, palette[1] = 0x22, palette[2] = 0x33;
    ConvState state;
    ConvBuildPalTable(&state, palette, PixXbgr32);
    EXPECT_EQ(state.palPixel[0], 0x33221100u);  // bytes 0, 0x11, 0x22, 0x33
    state.palPixel[0] = 77;
    ConvBuildPalTable(&state, palette, Pix16);   // not a palette-pixel format: unchanged
    EXPECT_EQ(state.palPixel[0], 77u);
}

TEST(RowConv, ExpandBitsTakesTheHighBitsOfTheLastByte) {
    const BYTE src[2] = {0xA5, 0xD8};  // 1010 0101, 1101 1000
    BYTE out[16];
    std::memset(out, 9, sizeof out);
    ConvExpandBits(out, src, 13);
    const BYTE want[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 9, 9, 9};
    EXPECT_EQ(0, std::memcmp(out, want, sizeof out));
}

TEST(RowConv, ChooseRefusesUnsupportedPairsAndLayouts) {
    const std::int32_t good[3] = {0, 5, 11}, widths[3] = {5, 6, 5};
    struct Case { const char* what; std::int32_t format; int kind; std::int32_t s[3], w[3]; };
    const Case cases[] = {
        {"unsupported format", PixUnsupported, kConvSrc24, {0, 5, 11}, {5, 6, 5}},
        {"format 7", 7, kConvSrcIndex, {0, 5, 11}, {5, 6, 5}},
        {"source kind 1", PixRgb24, 1, {0, 5, 11}, {5, 6, 5}},
        {"3-bit channel", Pix16, kConvSrc24, {0, 3, 6}, {3, 3, 3}},
        {"7-bit channel", Pix16, kConvSrc24, {0, 5, 12}, {5, 7, 4}},
        {"negative shift", Pix16, kConvSrc24, {-1, 5, 11}, {5, 6, 5}},
        {"field past bit 15", Pix16, kConvSrcIndex, {0, 5, 12}, {5, 6, 5}},
        {"32-bit shift", Pix16, kConvSrc32, {32, 5, 11}, {5, 6, 5}},
    };
    const BYTE palette[1024] = {};
    for (const Case& c : cases) {
        ConvState state;
        ConvClear(&state);
        EXPECT_EQ(Choose(c.format, c.s, c.w, c.kind, palette, &state), nullptr) << c.what;
        ConvFree(&state);
    }
    ConvState state;
    ConvClear(&state);
    EXPECT_EQ(Choose(Pix16, good, widths, kConvSrcBits, palette, &state, -1), nullptr);  // no buffer for the row
    // Choosing again for a 1-bit source replaces the buffer (the sanitizer build sees a leak otherwise).
    EXPECT_NE(Choose(Pix16, good, widths, kConvSrcBits, palette, &state, 100), nullptr);
    EXPECT_NE(Choose(Pix16, good, widths, kConvSrcBits, palette, &state, 200), nullptr);
    ASSERT_NE(state.bitRow, nullptr);
    state.bitRow[199] = 1;
    ConvFree(&state);
    EXPECT_EQ(state.bitRow, nullptr);
}

TEST(RowConv, EmptyRunWritesNothing) {
    ConvState state;
    ConvClear(&state);
    const std::int32_t s[3] = {0, 5, 11}, w[3] = {5, 6, 5};
    const BYTE src[4] = {1, 2, 3, 4};
    for (std::int32_t format : {PixBgr24, PixXrgb32, Pix16}) {
        RowConverter conv = Choose(format, s, w, kConvSrc24, nullptr, &state);
        BYTE out[8];
        std::memset(out, 0x5A, sizeof out);
        conv(out, src, 0, &state, 0, 0);
        conv(out, src, -3, &state, 0, 0);
        for (BYTE b : out) EXPECT_EQ(b, 0x5A) << format;
    }
}
