#include "codec/jpg_enc_script.h"

#include "codec/jpg_enc_common.h"

namespace jpgenc {

void ScanScript::Prepare(std::int32_t n) {
    specs_.clear();
    specs_.reserve(static_cast<std::size_t>(n));
    capacity_ = n;
}

void ScanScript::Add(std::int32_t first, std::int32_t count, std::int32_t ss, std::int32_t se,
                     std::int32_t ah, std::int32_t al) {
    if (Size() >= capacity_) JpgRaise(JpgCode::OutOfRange);
    ScanSpec spec;
    spec.ss = ss;
    spec.se = se;
    spec.ah = ah;
    spec.al = al;
    for (std::int32_t i = 0; i < count; ++i) spec.components.push_back(first + i);
    specs_.push_back(std::move(spec));
}

void ScanScript::AcEach(std::int32_t ss, std::int32_t se, std::int32_t ah, std::int32_t al, std::int32_t n) {
    for (std::int32_t c = 0; c < n; ++c) Ac(ss, se, ah, al, c);
}

void ScanScript::Choose(bool progressive, bool separateScans, std::int32_t n) {
    if (progressive && n == 3) {
        Prepare(10);
        Dc(0, 1, 3);
        Ac(1, 5, 0, 2, 0);
        Ac(1, 63, 0, 1, 2);
        Ac(1, 63, 0, 1, 1);
        Ac(6, 63, 0, 2, 0);
        Ac(1, 63, 2, 1, 0);
        Dc(1, 0, 3);
        Ac(1, 63, 1, 0, 2);
        Ac(1, 63, 1, 0, 1);
        Ac(1, 63, 1, 0, 0);
    } else if (progressive) {
        Prepare(2 + 4 * n);
        Dc(0, 1, n);
        AcEach(1, 5, 0, 2, n);
        AcEach(6, 63, 0, 2, n);
        AcEach(1, 63, 2, 1, n);
        Dc(1, 0, n);
        AcEach(1, 63, 1, 0, n);
    } else if (separateScans) {
        Prepare(n);
        for (std::int32_t i = 0; i < n; ++i) Full(i, 1);
    } else {
        Prepare(1);
        Full(0, n);
    }
}

}  // namespace jpgenc
