// Processor profiles for tests that run every kernel variant: each profile
// simulates an identification through the host and retakes the capability
// snapshot, so that the routine pickers choose that profile's member.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "display/low/cpu_caps.h"
#include "host/kernel/cpu.h"

namespace test {

struct CpuProfile {
    const char* name;
    const char* vendor;  // twelve characters
    DWORD family;
    DWORD leaf1Edx;
    DWORD extendedEdx;
};

inline constexpr DWORD kCpuEdxMmx = 1u << 23, kCpuEdxSse = 1u << 25, kCpuEdxSse2 = 1u << 26;
inline constexpr DWORD kCpuExt3dNow = 1u << 31;

// No MMX; MMX only; Intel SSE and SSE2; AMD 3DNow before and from family 6.
inline const std::vector<CpuProfile>& CpuProfiles() {
    static const std::vector<CpuProfile> profiles = {
        {"portable", "GenuineIntel", 4, 0, 0},
        {"mmx", "GenuineIntel", 5, kCpuEdxMmx, 0},
        {"sse", "GenuineIntel", 6, kCpuEdxMmx | kCpuEdxSse | kCpuEdxSse2, 0},
        {"3dnow", "AuthenticAMD", 5, kCpuEdxMmx, kCpuExt3dNow},
        {"3dnow-family6", "AuthenticAMD", 6, kCpuEdxMmx, kCpuExt3dNow},
    };
    return profiles;
}

// Simulates the profile's processor and retakes the snapshot.
inline void UseCpuProfile(const CpuProfile& p) {
    host::CpuSimulation cpu;
    DWORD ecx = 0;
    std::memcpy(&ecx, p.vendor + 8, 4);
    cpu.leaves[0] = host::CpuIdRegs{1, 0, ecx, 0};
    cpu.leaves[1] = host::CpuIdRegs{p.family << 8, 0, 0, p.leaf1Edx};
    cpu.leaves[0x80000000u] = host::CpuIdRegs{p.extendedEdx ? 0x80000001u : 0, 0, 0, 0};
    cpu.leaves[0x80000001u] = host::CpuIdRegs{0, 0, 0, p.extendedEdx};
    host::CpuSimulate(cpu);
    CpuResetSnapshot();
}

// Back to the real processor.
inline void UseRealCpu() {
    host::CpuUseMachine();
    CpuResetSnapshot();
}

}  // namespace test
