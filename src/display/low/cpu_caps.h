// The processor capability snapshot: taken once on first use, copied to every
// routine that picks between its portable form and its MMX, 3DNow or SSE
// variants.
#pragma once

#include <cstdint>

// Feature, brand and family bits of the processor identification.
enum CpuFlags : std::uint32_t {
    CpuFpu = 0x1,
    CpuMmx = 0x2,
    Cpu3dNow = 0x4,
    CpuSse = 0x8,
    CpuCMov = 0x10,
    CpuEnhanced3dNow = 0x20,
    CpuEnhancedMmx = 0x40,
    CpuBrandIntel = 0x100,
    CpuBrandAmd = 0x200,
    CpuBrandCyrix = 0x400,
    CpuBrandIdt = 0x800,
    CpuBrandUnknown = 0x8000,
    CpuSpc1 = 0x10000,
    CpuSpc2 = 0x20000,
    CpuFamily4 = 0x100000,
    CpuFamily5 = 0x200000,
    CpuFamily6 = 0x400000,
    CpuSse2 = 0x1000000,
    CpuMmx2 = 0x2000000,
};

// The system's name of one flag bit ("FPU", "MMX", "3DNow", ...); null for a
// value that is not exactly one named bit.
const char* CpuFlagName(std::uint32_t bit);

// Fourteen words; words 3 to 13 are 0 or 1.
struct CpuCaps {
    std::uint32_t done = 0;            // 0: 1 once detection has run
    std::uint32_t rawFlags = 0;        // 1: CpuFlags from the identification
    std::uint32_t verifiedFlags = 0;   // 2: raw flags less the features whose probe faulted
    std::uint32_t mmx = 0;             // 3: verified MMX
    std::uint32_t amd3dNow = 0;        // 4: AMD with 3DNow
    std::uint32_t amd3dNowFamily6 = 0; // 5: AMD with 3DNow and family 6
    std::uint32_t intelSse = 0;        // 6: Intel with SSE
    std::uint32_t intelSseAlso = 0;    // 7: a second copy of word 6, kept at its own place for callers that read words by number
    std::uint32_t intelSse2 = 0;       // 8: Intel with SSE2
    std::uint32_t intelMmx2 = 0;       // 9: Intel with MMX2 (integer SSE2)
    std::uint32_t amd3dNowAlso = 0;    // 10: a second copy of word 4, likewise
    std::uint32_t amdEnhanced3dNow = 0;// 11: AMD with Enhanced 3DNow
    std::uint32_t extended = 0;        // 12: word 5 or word 6
    std::uint32_t intelMmx2Also = 0;   // 13: a second copy of word 9, likewise

    // Word i (0 to 13) in the order above.
    std::uint32_t Word(int i) const;
};
inline constexpr int kCpuCapsWords = 14;

// Copies the snapshot to `out`, taking it first when it has not been taken.
void CpuGetCaps(CpuCaps* out);
// Takes the snapshot once: identification, verification, derived words.
void CpuDetect();
// The raw CpuFlags from the identification instruction.
std::uint32_t CpuIdentify();
// Verified flags from raw ones: each claimed feature's instruction is run,
// and the bit of one that faults is cleared. Probes are skipped when a
// debugger is attached (not on Windows 95) or kernel32 cannot be loaded.
std::uint32_t CpuVerifyFeatures(std::uint32_t rawFlags);
// Words 3 to 13 from the verified flags (word 0 and the flag words as given).
CpuCaps CpuDeriveCaps(std::uint32_t rawFlags, std::uint32_t verifiedFlags);
// 1 when the processor has the identification instruction and leaf 1 reports
// MMX; reads no snapshot and runs no probe.
int CpuHasMmx();

// Tests: forget the snapshot so the next CpuGetCaps takes it again (after
// changing the host's injected identification leaves or probe outcomes).
void CpuResetSnapshot();
