#include "codec/jpg_dec_components.h"

#include <algorithm>

void FrameComponentList::Read(ByteSource& src) {
    const std::int32_t count = src.ReadByte();
    if (count == 0) JpgRaise(JpgCode::NoFrameComponents);
    if (count > kMaxComponents) JpgRaise(JpgCode::BadComponentCount);
    items_.assign(static_cast<std::size_t>(count), FrameComponent{});
    for (std::int32_t i = 0; i < count; ++i) {
        FrameComponent& c = items_[static_cast<std::size_t>(i)];
        c.id = src.ReadByte();
        c.index = i;
        const std::int32_t sampling = src.ReadByte();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) JpgRaise(JpgCode::BadSampling);
        c.quantId = src.ReadByte();
        std::fill(std::begin(c.quant), std::end(c.quant), 1);
    }
}

FrameComponent& FrameComponentList::ById(std::int32_t id) {
    for (auto& c : items_) {
        if (c.id == id) return c;
    }
    JpgRaise(JpgCode::UnknownComponent);
}

bool FrameComponentList::AllSeen() const {
    return std::all_of(items_.begin(), items_.end(), [](const FrameComponent& c) { return c.seen; });
}

std::int32_t FrameComponentList::MaxH() const {
    std::int32_t m = 1;
    for (const auto& c : items_) m = std::max(m, c.h);
    return m;
}

std::int32_t FrameComponentList::MaxV() const {
    std::int32_t m = 1;
    for (const auto& c : items_) m = std::max(m, c.v);
    return m;
}

JpgColourModel FrameComponentList::ColourModel() const {
    switch (Count()) {
        case 1: return JpgColourGrey;
        case 3: return JpgColourYcc;
        case 4: return adobePresent_ && adobeTransform_ == 2 ? JpgColourYcck : JpgColourCmyk;
        default: JpgRaise(JpgCode::BadComponentCount);
    }
}

std::int32_t FrameComponentList::OutputLayout() const {
    const auto is1x1 = [](const FrameComponent& c) { return c.h == 1 && c.v == 1; };
    switch (Count()) {
        case 1: return is1x1(items_[0]) ? kLayoutGrey : 0;
        case 3:
            if (std::all_of(items_.begin(), items_.end(), is1x1)) return kLayoutYcc;
            JpgRaise(JpgCode::Subsampled);
        case 4: return ColourModel();
        default: JpgRaise(JpgCode::BadComponentCount);
    }
}

void FrameComponentList::FillInfo(JpgImageInfo& info) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        JpgComponentInfo& out = info.components[i];
        out.id = items_[i].id;
        out.h = items_[i].h;
        out.v = items_[i].v;
        std::copy(std::begin(items_[i].quant), std::end(items_[i].quant), out.quant);
    }
}

void ScanComponentList::Read(ByteSource& src, FrameComponentList& frame) {
    const std::int32_t count = src.ReadByte();
    if (count == 0) JpgRaise(JpgCode::NoScanComponents);
    items_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        FrameComponent& c = frame.ById(src.ReadByte());
        if (c.seen) JpgRaise(JpgCode::ComponentTwice);
        c.seen = true;
        const std::int32_t tables = src.ReadByte();
        c.dcId = tables >> 4;
        c.acId = tables & 15;
        items_.push_back(&c);
    }
    for (FrameComponent* c : items_) {
        c->scanH = count == 1 ? 1 : c->h;
        c->scanV = count == 1 ? 1 : c->v;
    }
}

void ScanComponentList::BindTables(DecTables& tables) {
    for (FrameComponent* c : items_) {
        const DecHuffmanTable* dc = tables.DcTable(c->dcId);
        const DecHuffmanTable* ac = tables.AcTable(c->acId);
        const DecQuantTable* quant = tables.Quant(c->quantId);
        c->context = tables.Contexts().Get(dc, ac, quant);
        std::copy(c->context->quant, c->context->quant + 64, c->quant);
    }
}
