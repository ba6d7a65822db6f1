#include "codec/jpg_dec_tables.h"

#include <algorithm>
#include <cstring>

#include "codec/jpg_tables.h"

void BuildHuffmanTable(DecHuffmanTable& table) {
    table.counts[0] = 0;
    table.mincode[0] = 0;
    table.maxcode[0] = -1;
    table.valptr[0] = 0;
    std::int32_t code = 0;
    std::int32_t index = 0;
    for (int l = 1; l <= 16; ++l) {
        const std::int32_t n = table.counts[l];
        if (n == 0) {
            table.mincode[l] = 0;
            table.maxcode[l] = -1;
            table.valptr[l] = 0;
        } else {
            table.valptr[l] = index;
            table.mincode[l] = code;
            code += n;
            index += n;
            table.maxcode[l] = code - 1;
            // Canonical codes of length l end below 2^l; reaching it means
            // the counts describe more codes than the code space holds.
            if (code >= (std::int32_t{1} << l)) JpgRaise(JpgCode::BadDhtCounts);
        }
        code <<= 1;
    }
    table.maxcode[17] = 0x0FFFFFFF;
}

namespace {

// The code of each symbol with its length, in symbol order.
template <class Visit>
void ForEachCode(const DecHuffmanTable& table, int maxLength, Visit&& visit) {
    for (int l = 1; l <= maxLength; ++l) {
        for (std::int32_t c = table.mincode[l]; c <= table.maxcode[l]; ++c) {
            visit(l, c, table.values[table.valptr[l] + (c - table.mincode[l])]);
        }
    }
}

std::int32_t ExtraBitsValue(std::int32_t e, std::int32_t s) {
    return s == 0 ? 0 : ExtendValue(static_cast<std::uint32_t>(e), s);
}

void CopyArea(const DecHuffmanTable& table, DecodeHuffArea& area) {
    std::memcpy(area.values, table.values, sizeof area.values);
    std::memcpy(area.mincode, table.mincode, sizeof area.mincode);
    std::memcpy(area.maxcode, table.maxcode, sizeof area.maxcode);
    std::memcpy(area.valptr, table.valptr, sizeof area.valptr);
    area.total = table.total;
}

constexpr std::int32_t kZrlStep = 16 * 1024;
constexpr std::int32_t kEobStep = 63 * 1024;

}  // namespace

void BuildDcLookahead(const DecHuffmanTable& table, std::int32_t out[256]) {
    std::fill(out, out + 256, 32);
    ForEachCode(table, 8, [&](int l, std::int32_t code, std::int32_t s) {
        const std::int32_t base = code << (8 - l);
        const std::int32_t span = 1 << (8 - l);
        if (l + s <= 8) {
            const std::int32_t group = 1 << (8 - l - s);
            for (std::int32_t e = 0; e < (1 << s); ++e) {
                const std::int32_t entry = ExtraBitsValue(e, s) * 256 + (l + s);
                std::fill(out + base + e * group, out + base + (e + 1) * group, entry);
            }
        } else {
            std::fill(out + base, out + base + span, s * 256 + 32 + l);
        }
    });
}

void BuildAcLookahead(const DecHuffmanTable& table, std::int32_t out[1024]) {
    std::fill(out, out + 1024, 64);
    ForEachCode(table, 10, [&](int l, std::int32_t code, std::int32_t symbol) {
        const std::int32_t r = (symbol >> 4) & 15;
        const std::int32_t s = symbol & 15;
        const std::int32_t base = code << (10 - l);
        const std::int32_t span = 1 << (10 - l);
        if (s == 0) {
            std::fill(out + base, out + base + span, (r == 15 ? kZrlStep : kEobStep) + 32 + l);
        } else if (l + s <= 10) {
            const std::int32_t group = 1 << (10 - l - s);
            for (std::int32_t e = 0; e < (1 << s); ++e) {
                const std::int32_t entry = ExtraBitsValue(e, s) * 65536 + (r + 1) * 1024 + (l + s);
                std::fill(out + base + e * group, out + base + (e + 1) * group, entry);
            }
        } else {
            std::fill(out + base, out + base + span, s * 65536 + (r + 1) * 1024 + 64 + l);
        }
    });
}

DecodeContext* DecodeContextCache::Get(const DecHuffmanTable* dc, const DecHuffmanTable* ac,
                                       const DecQuantTable* quant) {
    for (const auto& c : contexts_) {
        if (c->quantKey == quant && (!dc || c->dcKey == dc) && (!ac || c->acKey == ac)) return c.get();
    }
    if (contexts_.size() >= kMaxContexts) JpgRaise(JpgCode::CacheFull);
    auto context = std::make_unique<DecodeContext>();
    context->dcKey = dc;
    context->acKey = ac;
    context->quantKey = quant;
    if (dc) {
        CopyArea(*dc, context->dc);
        BuildDcLookahead(*dc, context->dcLookahead);
    }
    if (ac) {
        CopyArea(*ac, context->ac);
        BuildAcLookahead(*ac, context->acLookahead);
        // The bit-by-bit path reads the step in the low byte, the size above.
        for (std::int32_t i = 0; i < ac->total; ++i) {
            const std::int32_t r = (ac->values[i] >> 4) & 15;
            const std::int32_t s = ac->values[i] & 15;
            context->ac.values[i] = s != 0 ? s * 256 + (r + 1) * 4 : (r == 15 ? 64 : 252);
        }
    }
    std::copy(quant->begin(), quant->end(), context->quant);
    contexts_.push_back(std::move(context));
    return contexts_.back().get();
}

void DecodeContextCache::ForgetQuant(const DecQuantTable* table) {
    for (auto& c : contexts_) {
        if (c->quantKey == table) c->quantKey = nullptr;
    }
}

void DecodeContextCache::ForgetHuffman(const DecHuffmanTable* table) {
    for (auto& c : contexts_) {
        if (c->dcKey == table) c->dcKey = nullptr;
        if (c->acKey == table) c->acKey = nullptr;
    }
}

void DecTables::ReadDqt(ByteSource& src) {
    std::int32_t left = src.ReadWord() - 2;
    while (left > 0) {
        const std::int32_t pq = src.ReadByte();
        const std::int32_t id = pq & 15;
        if (id >= 4) JpgRaise(JpgCode::BadDqtId);
        auto table = std::make_unique<DecQuantTable>();
        const bool wide = (pq >> 4) != 0;
        for (auto& q : *table) q = wide ? src.ReadWord() : src.ReadByte();
        if (quant_[id]) cache_.ForgetQuant(quant_[id].get());
        quant_[id] = std::move(table);
        left -= wide ? 129 : 65;
    }
}

void DecTables::ReadDht(ByteSource& src) {
    std::int32_t left = src.ReadWord() - 2;
    while (left > 0) {
        const std::int32_t tc = src.ReadByte();
        const std::int32_t id = tc & 15;
        if (id >= 4) JpgRaise(JpgCode::BadDhtId);
        auto& slot = (tc & 0x10) ? ac_[id] : dc_[id];
        auto table = std::make_unique<DecHuffmanTable>();
        for (int l = 1; l <= 16; ++l) {
            table->counts[l] = src.ReadByte();
            table->total += table->counts[l];
        }
        if (table->total > 256) JpgRaise(JpgCode::BadDhtCounts);
        for (std::int32_t i = 0; i < table->total; ++i) table->values[i] = src.ReadByte();
        BuildHuffmanTable(*table);
        if (slot) cache_.ForgetHuffman(slot.get());
        slot = std::move(table);
        left -= 17 + slot->total;
    }
}

void DecTables::ReadDri(ByteSource& src) {
    if (src.ReadWord() != 4) JpgRaise(JpgCode::BadDriLength);
    restart_.SetInterval(src.ReadWord());
}

const DecQuantTable* DecTables::Quant(std::int32_t id) const {
    if (id < 0 || id > 3 || !quant_[id]) JpgRaise(JpgCode::NoQuantTable);
    return quant_[id].get();
}

const DecHuffmanTable* DecTables::DcTable(std::int32_t id) const {
    if (id < 0 || id > 3 || !dc_[id]) JpgRaise(JpgCode::NoDcTable);
    return dc_[id].get();
}

const DecHuffmanTable* DecTables::AcTable(std::int32_t id) const {
    if (id < 0 || id > 3 || !ac_[id]) JpgRaise(JpgCode::NoAcTable);
    return ac_[id].get();
}

void ReadRestartMarker(RestartCounter& counter, ByteSource& src) {
    if (src.NextMarker() != 0xD0 + counter.nextIndex) JpgRaise(JpgCode::BadRestart);
    counter.Advance();
}
