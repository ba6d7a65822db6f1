#include "display/low/cpu_caps.h"

#include <mutex>

#include "host/kernel/cpu.h"
#include "host/kernel/modules.h"
#include "platform/util.h"

namespace {

// Taken once; the lock makes a first use from two threads safe.
std::mutex gSnapshotMutex;
CpuCaps gSnapshot;

struct FlagName {
    std::uint32_t bit;
    const char* name;
};

constexpr FlagName kFlagNames[] = {
    {CpuFpu, "FPU"},
    {CpuMmx, "MMX"},
    {Cpu3dNow, "3DNow"},
    {CpuSse, "SSE"},
    {CpuCMov, "CMov"},
    {CpuEnhanced3dNow, "Enhanced 3DNow"},
    {CpuEnhancedMmx, "Enhanced MMX"},
    {CpuSpc1, "SPC1"},
    {CpuSpc2, "SPC2"},
    {CpuBrandIntel, "Brand = Intel"},
    {CpuBrandAmd, "Brand = AMD"},
    {CpuBrandCyrix, "Brand = Cyrix"},
    {CpuBrandIdt, "Brand = IDT"},
    {CpuBrandUnknown, "Brand = unknown"},
    {CpuFamily4, "Family = 4"},
    {CpuFamily5, "Family = 5"},
    {CpuFamily6, "Family = 6"},
    {CpuSse2, "SSE2"},
    {CpuMmx2, "MMX2"},
};

// Characters 9 to 12 of the vendor string, as leaf 0 returns them in ECX.
constexpr std::uint32_t VendorWord(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

std::uint32_t BrandFlag(std::uint32_t ecx) {
    if (ecx == VendorWord("ntel")) return CpuBrandIntel;
    if (ecx == VendorWord("cAMD")) return CpuBrandAmd;
    if (ecx == VendorWord("tead")) return CpuBrandCyrix;
    if (ecx == VendorWord("auls")) return CpuBrandIdt;
    return CpuBrandUnknown;
}

bool Bit(std::uint32_t word, int bit) { return (word >> bit) & 1u; }

// Probes run unless a debugger is attached; on Windows 95 they always run.
bool ProbesAllowed() {
    if (UtilGetWinVersion() == 1) return true;
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel) return false;
    bool allowed = true;
    if (FARPROC entry = GetProcAddress(kernel, "IsDebuggerPresent")) {
        auto isDebuggerPresent = reinterpret_cast<BOOL (*)()>(entry);
        allowed = !isDebuggerPresent();
    }
    FreeLibrary(kernel);
    return allowed;
}

}  // namespace

const char* CpuFlagName(std::uint32_t bit) {
    for (const FlagName& f : kFlagNames)
        if (f.bit == bit) return f.name;
    return nullptr;
}

std::uint32_t CpuCaps::Word(int i) const {
    const std::uint32_t words[kCpuCapsWords] = {
        done,     rawFlags,      verifiedFlags, mmx,           amd3dNow,
        amd3dNowFamily6, intelSse, intelSseAlso, intelSse2,    intelMmx2,
        amd3dNowAlso, amdEnhanced3dNow, extended, intelMmx2Also};
    return i >= 0 && i < kCpuCapsWords ? words[i] : 0;
}

std::uint32_t CpuIdentify() {
    if (!host::CpuFpuWorks()) return 0;
    std::uint32_t flags = CpuFpu;
    if (!host::CpuCanToggleAlignmentFlag()) return flags;
    if (!host::CpuCanToggleIdFlag()) {
        flags |= host::CpuDivisionKeepsFlags() ? CpuBrandCyrix : CpuBrandIntel;
        return flags | CpuFamily4;
    }
    host::CpuIdRegs leaf0 = host::CpuId(0);
    flags |= BrandFlag(leaf0.ecx);

    host::CpuIdRegs leaf1 = host::CpuId(1);
    std::uint32_t family = (leaf1.eax >> 8) & 0xFF;
    if (family == 4) return flags | CpuFamily4;
    flags |= family == 5 ? CpuFamily5 : CpuFamily6;

    // The extended leaf only when the highest extended leaf reaches it.
    host::CpuIdRegs extendedMax = host::CpuId(0x80000000u);
    if (extendedMax.eax >= 0x80000001u && extendedMax.eax <= 0x8000FFFFu) {
        std::uint32_t edx = host::CpuId(0x80000001u).edx;
        if (Bit(edx, 31)) flags |= Cpu3dNow;
        if (Bit(edx, 15)) flags |= CpuCMov;
        if (Bit(edx, 30)) flags |= CpuEnhanced3dNow;
        if (Bit(edx, 22)) flags |= CpuEnhancedMmx;
    }

    std::uint32_t edx = leaf1.edx;
    if (Bit(edx, 23)) flags |= CpuMmx;
    if (Bit(edx, 15)) flags |= CpuCMov;
    if (Bit(edx, 25)) flags |= CpuSse | CpuEnhancedMmx;
    if (Bit(edx, 26)) flags |= CpuSse2 | CpuMmx2;
    return flags;
}

std::uint32_t CpuVerifyFeatures(std::uint32_t rawFlags) {
    std::uint32_t verified = rawFlags;
    if (!ProbesAllowed()) return verified;
    struct Probe {
        std::uint32_t bit;
        host::CpuProbe probe;
    };
    constexpr Probe kProbes[] = {
        {CpuMmx, host::CpuProbe::Mmx},
        {CpuSse, host::CpuProbe::Sse},
        {CpuMmx2, host::CpuProbe::Mmx2},
        {CpuSse2, host::CpuProbe::Sse2},
        {Cpu3dNow, host::CpuProbe::Amd3dNow},
        {CpuEnhanced3dNow, host::CpuProbe::AmdEnhanced3dNow},
    };
    for (const Probe& p : kProbes)
        if ((rawFlags & p.bit) && !host::CpuRunProbe(p.probe)) verified &= ~p.bit;
    return verified;
}

CpuCaps CpuDeriveCaps(std::uint32_t rawFlags, std::uint32_t verifiedFlags) {
    const std::uint32_t v = verifiedFlags;
    const bool intel = v & CpuBrandIntel;
    const bool amd = v & CpuBrandAmd;
    CpuCaps caps;
    caps.rawFlags = rawFlags;
    caps.verifiedFlags = v;
    caps.mmx = (v & CpuMmx) != 0;
    caps.amd3dNow = amd && (v & Cpu3dNow);
    caps.amd3dNowFamily6 = caps.amd3dNow && (v & CpuFamily6);
    caps.intelSse = intel && (v & CpuSse);
    caps.intelSseAlso = caps.intelSse;
    caps.intelSse2 = intel && (v & CpuSse2);
    caps.intelMmx2 = intel && (v & CpuMmx2);
    caps.amd3dNowAlso = caps.amd3dNow;
    caps.amdEnhanced3dNow = amd && (v & CpuEnhanced3dNow);
    caps.extended = caps.amd3dNowFamily6 || caps.intelSse;
    caps.intelMmx2Also = caps.intelMmx2;
    return caps;
}

void CpuDetect() {
    std::lock_guard<std::mutex> g(gSnapshotMutex);
    if (gSnapshot.done) return;
    std::uint32_t raw = CpuIdentify();
    gSnapshot = CpuDeriveCaps(raw, CpuVerifyFeatures(raw));
    gSnapshot.done = 1;
}

void CpuGetCaps(CpuCaps* out) {
    CpuDetect();
    std::lock_guard<std::mutex> g(gSnapshotMutex);
    *out = gSnapshot;
}

int CpuHasMmx() {
    if (!host::CpuCanToggleAlignmentFlag() || !host::CpuCanToggleIdFlag()) return 0;
    return Bit(host::CpuId(1).edx, 23) ? 1 : 0;
}

void CpuResetSnapshot() {
    std::lock_guard<std::mutex> g(gSnapshotMutex);
    gSnapshot = CpuCaps{};
}
