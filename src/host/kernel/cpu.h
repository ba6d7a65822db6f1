// The processor: identification leaves, the flag tests of the identification
// sequence and single-instruction probes, each of which a test can replace by
// a simulated processor, and the debugger query.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "host/base.h"

// TRUE when a debugger (a tracer) is attached, or what a test chose.
BOOL IsDebuggerPresent();

namespace host {

struct CpuIdRegs {
    DWORD eax = 0, ebx = 0, ecx = 0, edx = 0;
    friend bool operator==(const CpuIdRegs&, const CpuIdRegs&) = default;
};

// The probes: one instruction of each claimed feature.
enum class CpuProbe {
    Mmx,               // an MMX register move, then EMMS
    Sse,               // a packed single-precision add
    Mmx2,              // a 128-bit unsigned multiply of packed doublewords
    Sse2,              // a packed double-precision add
    Amd3dNow,          // a 3DNow packed multiply, then FEMMS
    AmdEnhanced3dNow,  // a 3DNow negative accumulate, then FEMMS
};

// The identification leaf (sub-leaf 0). A simulated processor answers the
// leaves it was given and zeros for every other one.
CpuIdRegs CpuId(DWORD leaf);
// The floating-point test: after FNINIT the status word's low byte is 0 and
// the control word masked with 0x103F is 0x3F.
bool CpuFpuWorks();
// Whether EFLAGS bit 18 (alignment check) and bit 21 (identification) can be
// changed.
bool CpuCanToggleAlignmentFlag();
bool CpuCanToggleIdFlag();
// The processor without identification instruction: whether a division 5 / 2
// leaves the cleared arithmetic flags unchanged.
bool CpuDivisionKeepsFlags();
// Runs one probe; false when its instruction faulted. On the machine the
// instruction runs under an illegal-instruction handler installed only for
// the probe.
bool CpuRunProbe(CpuProbe probe);
// Number of probes run since the last CpuSimulate / CpuUseMachine.
int CpuProbeCount();

struct CpuSimulation {
    bool fpuWorks = true;
    bool alignmentFlag = true;
    bool idFlag = true;
    bool divisionKeepsFlags = false;
    std::map<DWORD, CpuIdRegs> leaves;
    std::set<CpuProbe> faultingProbes;
};
// Replaces the machine by a simulated processor, or goes back to the machine.
void CpuSimulate(const CpuSimulation& cpu);
void CpuUseMachine();

// IsDebuggerPresent's answer; nullopt asks the machine again.
void SetDebuggerPresent(std::optional<bool> present);

}  // namespace host
