// The components a frame header declares and the components of the current
// scan, with the colour model and output layout that follow from them.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/jpg_dec.h"
#include "codec/jpg_dec_source.h"
#include "codec/jpg_dec_tables.h"

struct DecodeContext;

enum JpgColourModel : std::int32_t {
    JpgColourGrey = 0,
    JpgColourYcc = 1,
    JpgColourCmyk = 2,
    JpgColourYcck = 1000,
};

// Output layout codes: one component 1x1, three components all 1x1.
inline constexpr std::int32_t kLayoutGrey = 3;
inline constexpr std::int32_t kLayoutYcc = 4;

inline constexpr std::int32_t kMaxComponents = 4;

struct FrameComponent {
    std::int32_t id = 0;
    std::int32_t index = 0;
    std::int32_t h = 1;
    std::int32_t v = 1;
    std::int32_t scanH = 1;
    std::int32_t scanV = 1;
    std::int32_t quantId = 0;
    std::int32_t dcId = 0;
    std::int32_t acId = 0;
    DecodeContext* context = nullptr;
    std::int32_t quant[64] = {};
    bool seen = false;
};

class FrameComponentList {
public:
    // The component part of SOF: count (0: 1030, above 4: 1022), then per
    // component id, sampling (each factor 1 to 4, else 1020) and table id.
    void Read(ByteSource& src);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    FrameComponent& operator[](std::size_t i) { return items_[i]; }
    const FrameComponent& operator[](std::size_t i) const { return items_[i]; }
    FrameComponent& ById(std::int32_t id);   // 1023 when absent
    bool AllSeen() const;
    std::int32_t MaxH() const;
    std::int32_t MaxV() const;

    void SetAdobeTransform(std::int32_t transform) {
        adobePresent_ = true;
        adobeTransform_ = transform;
    }
    // 1022 for a count other than 1, 3 or 4.
    JpgColourModel ColourModel() const;
    // 3 or 4; 1043 for subsampled colour, 1022 for another count, and for
    // grey with other sampling or four components a code the output stage
    // refuses with 1046.
    std::int32_t OutputLayout() const;
    void FillInfo(JpgImageInfo& info) const;

private:
    std::vector<FrameComponent> items_;
    bool adobePresent_ = false;
    std::int32_t adobeTransform_ = 0;
};

class ScanComponentList {
public:
    // The component part of SOS: count (0: 1031), then per component its id
    // (1023 when the frame lacks it; 1021 when already seen in a scan) and
    // its DC and AC table ids.
    void Read(ByteSource& src, FrameComponentList& frame);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    FrameComponent& operator[](std::size_t i) const { return *items_[i]; }
    // Binds every component to the decode context of its tables.
    void BindTables(DecTables& tables);

private:
    std::vector<FrameComponent*> items_;
};
