// Direct blits into the primary surfaces.
#include "display/direct_blit.h"

#include <atomic>

namespace {

// Direct drawing is off until a caller switches it on.
std::atomic<std::int32_t> gEnabled{0};

}  // namespace

std::int32_t BlitEnable(std::int32_t on) { return gEnabled.exchange(on ? 1 : 0); }

// Band-wise drawing and enlarging into the surfaces come with the window
// surfaces; until then every picture takes the next path.
std::int32_t BlitDrawRows(const PalBlitArgs&) { return 0; }
std::int32_t BlitStretchDib(const PalBlitArgs&) { return 0; }
