// The state of a printer context: its page set-up and the page being drawn.
#pragma once

#include <memory>

#include "host/gdi/gdi_objects.h"

namespace host::gdi {

struct PrinterState {
    PrinterSetup setup;
    std::shared_ptr<Bitmap> page;  // 24-bit, the whole sheet; only between StartPage and EndPage
    bool inDoc = false;
    std::size_t job = 0;  // index of the context's job among the recorded ones
};

}  // namespace host::gdi
