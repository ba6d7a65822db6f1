// The scan script: the scans the encoder writes, in file order.
#pragma once

#include <cstdint>
#include <vector>

namespace jpgenc {

struct ScanSpec {
    std::int32_t ss = 0;  // first coefficient
    std::int32_t se = 63; // last coefficient
    std::int32_t ah = 0;  // successive approximation, high bit
    std::int32_t al = 0;  // point transform
    std::vector<std::int32_t> components;  // frame component indexes

    bool IsDcFirst() const { return ss == 0 && ah == 0; }
};

class ScanScript {
public:
    // Announces n scans; earlier ones are dropped.
    void Prepare(std::int32_t n);
    // 1024 when more scans are added than announced.
    void Add(std::int32_t first, std::int32_t count, std::int32_t ss, std::int32_t se, std::int32_t ah,
             std::int32_t al);
    void Full(std::int32_t first, std::int32_t count) { Add(first, count, 0, 63, 0, 0); }
    void Dc(std::int32_t ah, std::int32_t al, std::int32_t count) { Add(0, count, 0, 0, ah, al); }
    void Ac(std::int32_t ss, std::int32_t se, std::int32_t ah, std::int32_t al, std::int32_t component) {
        Add(component, 1, ss, se, ah, al);
    }
    void AcEach(std::int32_t ss, std::int32_t se, std::int32_t ah, std::int32_t al, std::int32_t n);

    // The script for the settings and the component count.
    void Choose(bool progressive, bool separateScans, std::int32_t componentCount);

    std::int32_t Size() const { return static_cast<std::int32_t>(specs_.size()); }
    const ScanSpec& Item(std::int32_t i) const { return specs_[static_cast<std::size_t>(i)]; }

private:
    std::int32_t capacity_ = 0;
    std::vector<ScanSpec> specs_;
};

}  // namespace jpgenc
