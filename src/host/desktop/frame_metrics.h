// The sizes of window frames, captions and scroll bars on the virtual
// desktop, shared by the client-area computation and GetSystemMetrics.
#pragma once

#include "host/base.h"

namespace host {

inline constexpr int kCaptionHeight = 19;     // includes the line under the caption
inline constexpr int kBorder = 1;             // WS_BORDER alone
inline constexpr int kFixedFrame = 3;         // WS_DLGFRAME, WS_CAPTION
inline constexpr int kSizingFrame = 4;        // WS_THICKFRAME
inline constexpr int kClientEdge = 2;         // WS_EX_CLIENTEDGE
inline constexpr int kScrollBarSize = 16;     // width of a vertical, height of a horizontal bar
inline constexpr int kDoubleClickSize = 4;    // the double-click rectangle
inline constexpr UINT kDoubleClickMs = 500;

struct FrameInsets {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

// The non-client thickness on each side for a window style.
FrameInsets FrameInsetsFor(DWORD style, DWORD exStyle);

}  // namespace host
