#include "codec/jpg_enc_quant.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "codec/jpg_enc_common.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_sink.h"

namespace jpgenc {

namespace {

// ISO/IEC 10918-1 Tables K.1 and K.2, natural order.
constexpr std::int32_t kLumaBase[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr std::int32_t kChromaBase[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

QuantTable Scaled(const std::int32_t* base, std::int32_t scale) {
    QuantTable t{};
    for (int k = 0; k < 64; ++k) {
        std::int32_t q = (base[EncNatural(k)] * scale + 50) / 100;
        t[static_cast<std::size_t>(k)] = q < 1 ? 1 : (q > 32766 ? 32766 : q);
    }
    return t;
}

bool EightBit(const QuantTable& t) {
    for (std::int32_t q : t)
        if (q >= 256) return false;
    return true;
}

}  // namespace

const std::array<std::int32_t, 64>& FastDctScale() {
    static const std::array<std::int32_t, 64> table = [] {
        std::array<std::int32_t, 64> t{};
        const double pi = std::acos(-1.0);
        const auto s = [pi](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16.0); };
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                t[static_cast<std::size_t>(8 * v + u)] = static_cast<std::int32_t>(std::lround(16384.0 * s(u) * s(v)));
        return t;
    }();
    return table;
}

std::int32_t QualityScale(std::int32_t quality) {
    return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

void QuantTables::BuildTables(const JpgEncSettings& settings, std::int32_t colourModel,
                              EncComponentList& components) {
    for (auto& slot : slots_) slot.reset();
    if (settings.customTables == 1) {
        std::int32_t nextSlot = 0;
        for (std::int32_t i = 0; i < components.Count() && i < 4; ++i) {
            const std::int32_t* mine = settings.customTable[i];
            // The quantisers divide by the entries, and DQT holds at most 16 bits.
            for (int k = 0; k < 64; ++k)
                if (mine[k] < 1 || mine[k] > 32766) JpgRaise(JpgCode::OutOfRange);
            std::int32_t slot = -1;
            for (std::int32_t j = 0; j < i && slot < 0; ++j)
                if (std::equal(mine, mine + 64, settings.customTable[j])) slot = components.Item(j).quantSlot;
            if (slot < 0) {
                slot = nextSlot++;
                slots_[static_cast<std::size_t>(slot)] = std::make_unique<QuantTable>();
                std::copy(mine, mine + 64, slots_[static_cast<std::size_t>(slot)]->begin());
            }
            components.SetSlot(i, slot);
        }
    } else {
        if (settings.quality < 1 || settings.quality > 100) JpgRaise(JpgCode::OutOfRange);
        const std::int32_t scale = QualityScale(settings.quality);
        slots_[0] = std::make_unique<QuantTable>(Scaled(kLumaBase, scale));
        if (colourModel == JpgEncYcbcr) slots_[1] = std::make_unique<QuantTable>(Scaled(kChromaBase, scale));
    }
    if (settings.forceBaseline == 1) ClipBaseline();
}

void QuantTables::ClipBaseline() {
    for (auto& slot : slots_)
        if (slot)
            for (std::int32_t& q : *slot)
                if (q > 255) q = 255;
}

bool QuantTables::AllEightBit() const {
    for (const auto& slot : slots_)
        if (slot && !EightBit(*slot)) return false;
    return true;
}

void QuantTables::WriteDqt(ByteSink& sink) const {
    std::int32_t length = 2;
    for (const auto& slot : slots_)
        if (slot) length += EightBit(*slot) ? 65 : 129;
    sink.Put16(length);
    for (std::int32_t n = 0; n < 4; ++n) {
        const auto& slot = slots_[static_cast<std::size_t>(n)];
        if (!slot) continue;
        const bool eight = EightBit(*slot);
        sink.PutByte((eight ? 0 : 16) + n);
        for (std::int32_t q : *slot) {
            if (eight)
                sink.PutByte(q);
            else
                sink.Put16(q);
        }
    }
}

const QuantTable& QuantTables::TableOf(std::int32_t slot) const {
    if (slot < 0 || slot > 3 || !slots_[static_cast<std::size_t>(slot)]) JpgRaise(JpgCode::NoQuantTable);
    return *slots_[static_cast<std::size_t>(slot)];
}

void BuildQuantisers(const QuantTable& table, std::int32_t transformChoice, Quantisers* out) {
    const auto& scale = FastDctScale();
    for (int k = 0; k < 64; ++k) {
        const auto zk = static_cast<std::size_t>(k);
        std::int32_t d = table[zk];
        if (transformChoice != 0) d = (scale[static_cast<std::size_t>(EncNatural(k))] * d) >> 11;
        if (d < 1) d = 1;  // small entries would otherwise give a divisor of 0
        out->divisor[zk] = d;
        out->half[zk] = d / 2;
        const auto n = static_cast<std::size_t>(EncNatural(k));
        out->half16[n] = out->reciprocal[n] = out->scale[n] = out->identity[n] = 0;
        if (d == 1) {
            out->identity[n] = 0xFFFF;
        } else if (d <= 32767) {
            const std::int32_t l = std::bit_width(static_cast<std::uint32_t>(d - 1));
            out->half16[n] = static_cast<std::uint16_t>(d / 2);
            out->reciprocal[n] = static_cast<std::uint16_t>(((1u << (15 + l)) + static_cast<std::uint32_t>(d) - 1) /
                                                            static_cast<std::uint32_t>(d));
            out->scale[n] = static_cast<std::uint16_t>(1u << (16 - l));
        }
    }
}

}  // namespace jpgenc
