#include "enc_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/pnm.h"
#include "support/support.h"

namespace enc_test {

Picture MakePicture(std::int32_t width, std::int32_t height, std::int32_t bpp, std::uint32_t seed) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    pic.bpp = bpp;
    pic.pixels.resize(static_cast<std::size_t>(width) * height * bpp);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t c = 0; c < bpp; ++c) {
                state = state * 1664525u + 1013904223u;
                const std::int32_t noise = static_cast<std::int32_t>(state >> 28) - 8;
                std::int32_t v = (x * (3 + c) + y * (5 - c)) % 256 + noise;
                if (((x / 13) + (y / 11)) % 5 == 0) v = 255 - v;  // sharp edges
                pic.pixels[(static_cast<std::size_t>(y) * width + x) * bpp + c] =
                    static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return pic;
}

namespace {

std::int32_t Collect(void* context, const std::uint8_t* buffer, std::int32_t length) {
    auto* r = static_cast<EncodeResult*>(context);
    r->writes.push_back(length);
    r->bytes.insert(r->bytes.end(), buffer, buffer + length);
    return length;
}

}  // namespace

EncodeResult Encode(const Picture& pic, std::int32_t colourModel, const Tweak& tweak, std::uint8_t filler) {
    EncodeResult r;
    JpgPictureDesc desc;
    desc.width = pic.width;
    desc.height = pic.height;
    desc.colourModel = colourModel;
    JpgEncHandle enc = nullptr;
    r.result = JpgEncCreate(&enc, &r, Collect, &desc);
    if (r.result != 1035) return r;
    JpgEncSettings s;
    JpgEncGetDefaults(enc, &s);
    if (tweak) tweak(s);
    JpgEncSetSettings(enc, &s);
    std::int32_t info[2] = {};
    r.result = JpgEncGetInfo(enc, info);
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(std::max(info[1], 1)), filler);
    for (std::int32_t y = 0; r.result == 1035 && (y < pic.height || y == 0); y += info[0]) {
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(info[0]));
        for (std::int32_t i = 0; i < info[0]; ++i) rows[static_cast<std::size_t>(i)] = y + i < pic.height ? pic.Row(y + i) : fill.data();
        r.result = JpgEncWriteRows(enc, rows.data());
        if (pic.height == 0) break;
    }
    const std::int32_t destroyed = JpgEncDestroy(enc);
    if (r.result == 1035) r.result = destroyed;
    return r;
}

void Sampling(JpgEncSettings& s, std::int32_t h0, std::int32_t v0) {
    for (int i = 0; i < 4; ++i) s.hSampling[i] = s.vSampling[i] = 1;
    s.hSampling[0] = h0;
    s.vSampling[0] = v0;
}

std::vector<Segment> ReadSegments(const std::vector<std::uint8_t>& d) {
    std::vector<Segment> out;
    EXPECT_GE(d.size(), 4u);
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        ADD_FAILURE() << "no SOI";
        return out;
    }
    std::size_t i = 2;
    while (i + 1 < d.size()) {
        if (d[i] != 0xFF) {
            ADD_FAILURE() << "no marker at " << i;
            return out;
        }
        const std::int32_t m = d[i + 1];
        i += 2;
        if (m == 0xD9) {
            EXPECT_EQ(i, d.size()) << "bytes after EOI";
            return out;
        }
        if (i + 2 > d.size()) break;
        const std::size_t len = static_cast<std::size_t>(d[i] << 8 | d[i + 1]);
        if (len < 2 || i + len > d.size()) break;
        Segment s;
        s.marker = m;
        s.body.assign(d.begin() + static_cast<std::ptrdiff_t>(i + 2), d.begin() + static_cast<std::ptrdiff_t>(i + len));
        i += len;
        if (m == 0xDA) {
            const std::size_t start = i;
            while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0 && (d[i + 1] < 0xD0 || d[i + 1] > 0xD7))) ++i;
            s.scanData.assign(d.begin() + static_cast<std::ptrdiff_t>(start), d.begin() + static_cast<std::ptrdiff_t>(i));
        }
        out.push_back(std::move(s));
    }
    ADD_FAILURE() << "no EOI";
    return out;
}

std::vector<std::int32_t> Markers(const std::vector<Segment>& segments) {
    std::vector<std::int32_t> m;
    for (const auto& s : segments) m.push_back(s.marker);
    return m;
}

std::map<std::int32_t, std::vector<std::int32_t>> DqtTables(const std::vector<Segment>& segments) {
    std::map<std::int32_t, std::vector<std::int32_t>> tables;
    for (const auto& s : segments) {
        if (s.marker != 0xDB) continue;
        std::size_t j = 0;
        while (j < s.body.size()) {
            const std::int32_t pq = s.body[j] >> 4, tq = s.body[j] & 15;
            ++j;
            std::vector<std::int32_t> t;
            for (int k = 0; k < 64; ++k) {
                t.push_back(pq ? (s.body[j] << 8 | s.body[j + 1]) : s.body[j]);
                j += pq ? 2 : 1;
            }
            tables[tq] = t;
        }
    }
    return tables;
}

std::map<std::int32_t, std::vector<std::uint8_t>> DhtTables(const std::vector<Segment>& segments) {
    std::map<std::int32_t, std::vector<std::uint8_t>> tables;
    for (const auto& s : segments) {
        if (s.marker != 0xC4) continue;
        std::size_t j = 0;
        while (j + 17 <= s.body.size()) {
            const std::int32_t id = s.body[j];
            std::size_t n = 0;
            for (int k = 1; k <= 16; ++k) n += s.body[j + k];
            tables[id].assign(s.body.begin() + static_cast<std::ptrdiff_t>(j + 1),
                              s.body.begin() + static_cast<std::ptrdiff_t>(j + 17 + n));
            j += 17 + n;
        }
    }
    return tables;
}

Decoded Djpeg(const std::vector<std::uint8_t>& file, const std::string& dir) {
    if (!support::RequireTool("djpeg")) return {};
    const std::string path = dir + "/in.jpg";
    support::WriteFileBytes(path, file);
    const support::ToolRun run = support::RunTool({"djpeg", "-dct", "int", "-pnm", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    support::Pnm picture;
    EXPECT_TRUE(support::DecodePnm(std::vector<std::uint8_t>(run.out.begin(), run.out.end()), &picture))
        << "djpeg wrote no PNM picture";
    Decoded d;
    d.width = picture.width;
    d.height = picture.height;
    d.channels = picture.channels;
    d.pixels = std::move(picture.pixels);
    d.warnings = run.err;
    return d;
}

void WritePnm(const Picture& pic, const std::string& path) {
    support::Pnm out{pic.width, pic.height, pic.bpp == 3 ? 3 : 1, {}};
    for (std::int32_t y = 0; y < pic.height; ++y)
        for (std::int32_t x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = pic.Row(y) + x * pic.bpp;
            if (pic.bpp == 3)
                out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
            else
                out.pixels.push_back(p[0]);
        }
    support::WritePnm(path, out);
}

}  // namespace enc_test
