// The decoder's byte sources: de-stuffing of entropy data into words, marker
// search, the end marker supplied at the end of the input, and the block
// chain that keeps the stream for several scans.

#include <gtest/gtest.h>

#include <cstring>

#include "codec/jpg_dec_source.h"
#include "dec_helpers.h"

using dec_test::Bytes;

namespace {

// The input followed by enough padding to lie beyond the entropy margin.
Bytes Padded(Bytes b, std::uint8_t pad = 0x00) {
    b.resize(b.size() + 40, pad);
    return b;
}

struct Destuffed {
    int result;
    std::vector<std::uint32_t> words;
    std::ptrdiff_t consumed;
};

Destuffed Destuff(const Bytes& in, std::size_t wordRoom) {
    std::vector<std::uint32_t> words(wordRoom, 0xDEADBEEF);
    EntropyCursor c{in.data(), in.data() + in.size(), words.data(), words.data() + words.size()};
    const int r = EntropyDestuff(c);
    words.resize(static_cast<std::size_t>(c.out - words.data()));
    return {r, words, c.in - in.data()};
}

}  // namespace

TEST(EntropyDestuff, StuffedBytesAndMarkers) {
    // FF 00 is the data byte FF; two in one word shift the following bytes.
    const Destuffed a = Destuff(Padded({0x12, 0xFF, 0x00, 0x34, 0xFF, 0x00, 0x56, 0x78, 0x9A}), 2);
    EXPECT_EQ(a.result, 0);
    ASSERT_EQ(a.words.size(), 2u);
    EXPECT_EQ(a.words[0], 0x12FF34FFu);
    EXPECT_EQ(a.words[1], 0x56789A00u);

    // A marker in the middle of a word: the bytes before it, then zeros.
    const Destuffed b = Destuff(Padded({0x11, 0x22, 0x33, 0x44, 0xAB, 0xFF, 0x00, 0xCD, 0xFF, 0xD9}), 8);
    EXPECT_EQ(b.result, 2);
    ASSERT_EQ(b.words.size(), 2u);
    EXPECT_EQ(b.words[1], 0xABFFCD00u);
    EXPECT_EQ(b.consumed, 8) << "cursor left on the marker's FF";

    // A marker at a word boundary still stores one empty word.
    const Destuffed c = Destuff(Padded({0x01, 0x02, 0x03, 0x04, 0xFF, 0xD0}), 8);
    EXPECT_EQ(c.result, 2);
    ASSERT_EQ(c.words.size(), 2u);
    EXPECT_EQ(c.words[1], 0u);
}

TEST(EntropyDestuff, StopsAtTheInputMargin) {
    const Bytes in(40, 0x55);
    const Destuffed d = Destuff(in, 100);
    EXPECT_EQ(d.result, 1);
    EXPECT_LE(static_cast<std::ptrdiff_t>(in.size()) - d.consumed, kEntropyMargin);
    EXPECT_GT(static_cast<std::ptrdiff_t>(in.size()) - d.consumed, kEntropyMargin - 4);
    // Only FF 00 pairs near the end: every group is bounded by the margin.
    const Bytes stuffed = [] {
        Bytes b;
        for (int i = 0; i < 30; ++i) b.insert(b.end(), {0xFF, 0x00});
        return b;
    }();
    const Destuffed s = Destuff(stuffed, 100);
    EXPECT_EQ(s.result, 1);
    for (std::uint32_t w : s.words) EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST(EntropySeekMarker, SkipsStuffingAndRestartMarkers) {
    const Bytes in = Padded({0x00, 0xFF, 0x00, 0xFF, 0xD3, 0x12, 0xFF, 0xD7, 0xFF, 0xC4, 0x00});
    EntropyCursor c{in.data(), in.data() + in.size(), nullptr, nullptr};
    EXPECT_EQ(EntropySeekMarker(c), 2);
    EXPECT_EQ(c.in - in.data(), 8);
    const Bytes none(60, 0x00);
    EntropyCursor n{none.data(), none.data() + none.size(), nullptr, nullptr};
    EXPECT_EQ(EntropySeekMarker(n), 1);
}

namespace {

// A stream source over the bytes, read `chunk` bytes per callback.
struct Source {
    Bytes bytes;
    dec_test::MemoryInput in;
    StreamSource src;
    Source(Bytes b, std::int32_t bufferSize = 8192, std::int32_t chunk = 1 << 30) : bytes(std::move(b)) {
        in = dec_test::MemoryInput{&bytes, 0, chunk};
        src.OpenRead(&in, dec_test::ReadMemory, bufferSize);
    }
};

}  // namespace

TEST(StreamSource, NextMarkerAndEndOfInput) {
    Source a(Bytes{0x12, 0xFF, 0xFF, 0xFF, 0xE1, 0xFF, 0x00, 0xFF, 0xD9});
    EXPECT_EQ(a.src.NextMarker(), 0xE1);
    EXPECT_EQ(a.src.NextMarker(), 0xD9);
    // The input ends: an end marker and zeros are supplied once...
    EXPECT_EQ(a.src.NextMarker(), 0xD9);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(a.src.ReadByte(), 0);
    // ...and reading past them fails.
    try {
        a.src.ReadByte();
        FAIL() << "read past the supplied end marker";
    } catch (const JpgException& e) {
        EXPECT_EQ(e.Code(), JpgCode::InputExhausted);
    }
}

TEST(StreamSource, ReaderReturningMinusOneEndsTheInput) {
    StreamSource src;
    src.OpenRead(nullptr, [](void*, std::uint8_t*, std::int32_t) { return -1; }, 8192);
    EXPECT_EQ(src.ReadWord(), 0xFFD9);
}

TEST(StreamSource, EntropyWordsAcrossRefillsOfATinyBuffer) {
    // A buffer size below the margin is raised to a working size; the words
    // come out the same however the input is chunked.
    Bytes expected, data;
    for (int i = 0; i < 500; ++i) {
        const auto b = static_cast<std::uint8_t>(i * 7);   // holds FF bytes, stuffed below
        expected.push_back(b);
        data.push_back(b);
        if (b == 0xFF) data.push_back(0x00);
    }
    data.insert(data.end(), {0xFF, 0xD9});
    for (auto [bufferSize, chunk] : {std::pair{8192, 1 << 30}, {1, 1 << 30}, {64, 3}, {100, 1}}) {
        Source s(data, bufferSize, chunk);
        std::vector<std::uint32_t> words(400, 0);
        std::uint32_t* cursor = words.data();
        EXPECT_TRUE(s.src.FillEntropy(cursor, words.data() + words.size()));
        Bytes got;
        for (std::uint32_t* w = words.data(); w < cursor; ++w) {
            for (int k = 3; k >= 0; --k) got.push_back(static_cast<std::uint8_t>(*w >> (8 * k)));
        }
        got.resize(expected.size());
        EXPECT_EQ(got, expected) << "buffer " << bufferSize << " chunk " << chunk;
        EXPECT_EQ(s.src.NextMarker(), 0xD9);
    }
}

TEST(BlockChain, ExactBlockOfDataThenTheEndMarker) {
    Source s(Bytes(8192, 0x42));
    BlockChain chain;
    chain.Attach(&s.src);
    ASSERT_NE(chain.At(0), nullptr);
    ASSERT_NE(chain.At(1), nullptr);
    EXPECT_EQ(chain.At(2), nullptr);
    EXPECT_EQ(chain.BlockCount(), 2u);
    EXPECT_EQ(chain.At(0)->count, 8192);
    EXPECT_EQ(chain.At(1)->count, 32);
    EXPECT_EQ(chain.At(1)->Data()[0], 0xFF);
    EXPECT_EQ(chain.At(1)->Data()[1], 0xD9);
    EXPECT_EQ(chain.At(1)->bytes[0], 0x42) << "lead-in copies the previous block's tail";
}

TEST(ChainSource, ClonesReadIndependentlyAcrossBlocks) {
    Bytes data(20000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    Source s(data);
    BlockChain chain;
    chain.Attach(&s.src);
    ChainSource reader(chain);
    reader.Skip(9000);
    bool owned = false;
    std::unique_ptr<ByteSource> clone(reader.Clone(owned));
    EXPECT_TRUE(owned);
    EXPECT_EQ(reader.ReadByte(), 9000 % 251);
    reader.Skip(10000);
    EXPECT_EQ(clone->ReadByte(), 9000 % 251);
    // Entropy words straddling the block boundary at 16384.
    clone->Skip(16384 - 9001 - 6);
    std::vector<std::uint32_t> words(4);
    std::uint32_t* cursor = words.data();
    EXPECT_FALSE(clone->FillEntropy(cursor, words.data() + 4));
    for (int k = 0; k < 16; ++k) {
        const std::size_t at = 16384 - 6 + static_cast<std::size_t>(k);
        EXPECT_EQ((words[static_cast<std::size_t>(k / 4)] >> (8 * (3 - k % 4))) & 0xFF, data[at] ) << k;
    }
}

TEST(StreamSource, BufferProviderHandsOverPieces) {
    // Pieces of a real file with room in front and behind, as a provider
    // leaves it; every piece, empty ones too, is released once it has been
    // copied.
    struct Provider {
        Bytes file;
        std::size_t at = 0;
        int handedOut = 0, released = 0;
        std::vector<Bytes> pieces;
    };
    Provider p;
    p.file = dec_test::Cjpeg(dec_test::MakePicture(40, 16, 1, 2), {});
    auto get = [](void* ctx, std::uint8_t** buffer, std::int32_t* start, std::int32_t* length) -> std::int32_t {
        auto* pr = static_cast<Provider*>(ctx);
        if (pr->at >= pr->file.size()) return 0;
        // Every third piece is empty: it is released and the input goes on.
        const std::size_t n = pr->handedOut % 3 == 1 ? 0 : std::min<std::size_t>(97, pr->file.size() - pr->at);
        pr->pieces.emplace_back(64 + n + 32, 0);
        std::memcpy(pr->pieces.back().data() + 64, pr->file.data() + pr->at, n);
        pr->at += n;
        *buffer = pr->pieces.back().data();
        *start = 64;
        *length = static_cast<std::int32_t>(n);
        ++pr->handedOut;
        return 1;
    };
    auto release = [](void* ctx, std::uint8_t*) { ++static_cast<Provider*>(ctx)->released; };
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpgDecCreateFromBuffers(&d, &p, get, release), JpgCode::Ok);
    JpgImageInfo info;
    ASSERT_EQ(JpgDecGetInfo(d, &info), JpgCode::Ok);
    std::vector<std::uint8_t> band(40 * 16);
    std::uint8_t* rows[8];
    dec_test::Pnm ours{40, 16, 1, {}};
    for (int y = 0; y < 16; y += 8) {
        for (int i = 0; i < 8; ++i) rows[i] = band.data() + 40 * i;
        ASSERT_EQ(JpgDecReadRows(d, rows), JpgCode::Ok);
        ours.pixels.insert(ours.pixels.end(), band.begin(), band.begin() + 320);
    }
    JpgDecDestroy(d);
    EXPECT_EQ(p.handedOut, p.released);
    EXPECT_GT(p.handedOut, 3);
    ours.pixels.resize(40 * 16);
    // Decoded with the default settings (accurate transform): exact.
    EXPECT_EQ(dec_test::MaxDifference(ours, dec_test::Djpeg(p.file)), 0);
}
