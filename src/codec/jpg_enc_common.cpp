#include "codec/jpg_enc_common.h"

#include <array>

namespace jpgenc {

const std::array<std::uint8_t, 4096> MagnitudeCategories = [] {
    std::array<std::uint8_t, 4096> t{};
    for (std::int32_t v = -2048; v < 2048; ++v) {
        std::uint32_t m = static_cast<std::uint32_t>(v < 0 ? -v : v);
        std::uint8_t n = 0;
        for (; m; m >>= 1) ++n;
        t[static_cast<std::size_t>(v + 2048)] = n;
    }
    return t;
}();

}  // namespace jpgenc
