// Little-endian field access for the byte records the host services share
// with their callers (DIB headers, font descriptions, clip lists).
#pragma once

#include "host/base.h"

namespace host {

inline WORD LoadLe16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
inline DWORD LoadLe32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline void StoreLe16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void StoreLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

}  // namespace host
