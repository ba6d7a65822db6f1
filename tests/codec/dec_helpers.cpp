/*
 * Takes test pictures on a round trip: a seeded generator makes the pixels, cjpeg turns them into
 * a JPEG by way of a temporary directory, and djpeg or the decoder under test turns that back into
 * pixels. The decoder pulls its input through a callback whose context points at the caller's
 * bytes, so those bytes must outlive the decoder. The comparison allows for the different channel
 * order of the two outputs.
 */
#include "dec_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/support.h"

namespace dec_test {

Pnm MakePicture(std::int32_t width, std::int32_t height, std::int32_t channels, std::uint32_t seed) {
    Pnm p{width, height, channels, Bytes(static_cast<std::size_t>(width) * height * channels)};
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                // Bits 24 to 28 of the state give 0 to 31, so the noise runs from -16 to 15.
                const int noise = static_cast<int>((state >> 24) & 31) - 16;
                int v = (x * (3 + c) + y * (5 - c)) % 256;
                if (((x / 13) + (y / 7) + c) % 5 == 0) v = 255 - v;    // hard edges
                // Wins over the inversion above: at x = y = c = 0 that line gives 255 and this one
                // sets 0 again.
                if ((x + y) % 29 == c) v = c * 120;                  // thin lines
                v = std::clamp(v + noise, 0, 255);
                p.pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return p;
}

Bytes Cjpeg(const Pnm& picture, const std::vector<std::string>& args) {
    if (!support::RequireTool("cjpeg")) return {};
    support::TempDir dir;
    support::WritePnm(dir / "in.pnm", picture);
    std::vector<std::string> argv{"cjpeg"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("-outfile");
    argv.push_back((dir / "out.jpg").string());
    argv.push_back((dir / "in.pnm").string());
    const support::ToolRun run = support::RunTool(argv);
    // EXPECT and not ASSERT, which works only in functions returning void; the read below
    // therefore runs even after a failed tool.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return support::ReadFileBytes(dir / "out.jpg");
}

Pnm Djpeg(const Bytes& jpeg) {
    if (!support::RequireTool("djpeg")) return {};
    support::TempDir dir;
    support::WriteFileBytes(dir / "in.jpg", jpeg);
    const support::ToolRun run =
        support::RunTool({"djpeg", "-dct", "int", "-pnm", "-outfile", (dir / "out.pnm").string(), (dir / "in.jpg").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return support::ReadPnm(dir / "out.pnm");
}

std::int32_t ReadMemory(void* context, std::uint8_t* buffer, std::int32_t length) {
    auto* in = static_cast<MemoryInput*>(context);
    const std::size_t left = in->bytes->size() - in->cursor;
    // With 10 bytes left and 4096 asked for this gives 10, then 0 on the next call; a negative
    // length counts as 0.
    const std::size_t n = std::min({left, static_cast<std::size_t>(std::max(length, 0)), static_cast<std::size_t>(in->chunk)});
    if (n) std::memcpy(buffer, in->bytes->data() + in->cursor, n);
    in->cursor += n;
    return static_cast<std::int32_t>(n);
}

Decoded Decode(const Bytes& jpeg, const Tweak& tweak) {
    Decoded d;
    MemoryInput in{&jpeg};
    JpegDecoder* dec = nullptr;
    d.result = JpgDecCreate(&dec, &in, ReadMemory);
    if (d.result != JpgCode::Ok) return d;
    // Keeps the first failure: later results cannot replace it, and the && chain below stops
    // there.
    auto step = [&](JpgResult r) {
        if (d.result == JpgCode::Ok) d.result = r;
        return d.result == JpgCode::Ok;
    };
    JpgDecSettings s;
    JpgDecGetDefaults(&s);
    if (tweak) tweak(s);
    if (step(JpgDecSetSettings(dec, &s)) && step(JpgDecGetInfo(dec, &d.info))) {
        const JpgImageInfo& info = d.info;
        d.picture.width = info.outputWidth;
        d.picture.height = info.outputHeight;
        d.picture.channels = info.bytesPerPixel;
        d.picture.pixels.assign(static_cast<std::size_t>(info.bytesPerRow) * info.outputHeight, 0);
        // The extra byte keeps the row buffers non-empty at width 0, so the decoder still gets
        // real pointers.
        std::vector<Bytes> band(static_cast<std::size_t>(std::max(info.rowsPerCall, 1)), Bytes(static_cast<std::size_t>(info.bytesPerRow) + 1));
        std::vector<std::uint8_t*> rows;
        for (auto& b : band) rows.push_back(b.data());
        for (std::int32_t y = 0; y < info.outputHeight && d.result == JpgCode::Ok; y += info.rowsPerCall) {
            if (!step(JpgDecReadRows(dec, rows.data()))) break;
            // The last band may reach below the picture: with 20 rows and 8 per call, the third
            // call starts at row 16 and only 4 rows are copied.
            for (std::int32_t i = 0; i < info.rowsPerCall && y + i < info.outputHeight && info.bytesPerRow > 0; ++i) {
                std::memcpy(d.picture.pixels.data() + static_cast<std::size_t>(y + i) * info.bytesPerRow, rows[static_cast<std::size_t>(i)],
                            static_cast<std::size_t>(info.bytesPerRow));
            }
        }
        JpgDecIsDamaged(dec, &d.damaged);
    }
    JpgDecDestroy(dec);
    return d;
}

int MaxDifference(const Pnm& ours, const Pnm& reference) {
    if (ours.width != reference.width || ours.height != reference.height || ours.channels != reference.channels ||
        ours.pixels.size() != reference.pixels.size()) {
        return 1000;
    }
    int worst = 0;
    const int ch = ours.channels;
    // In colour, i = 3, 4, 5 is compared with j = 5, 4, 3; grey samples pair up directly.
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        // Our colour pixels are blue, green, red; the reference's red, green, blue.
        const std::size_t j = ch == 3 ? i - i % 3 + (2 - i % 3) : i;
        worst = std::max(worst, std::abs(int{ours.pixels[i]} - int{reference.pixels[j]}));
    }
    return worst;
}

std::ptrdiff_t FindMarker(const Bytes& file, std::uint8_t code) {
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty file.
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

}  // namespace dec_test
