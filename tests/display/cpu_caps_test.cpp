#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "display/low/cpu_caps.h"
#include "host/kernel/cpu.h"
#include "host/kernel/modules.h"
#include "host/kernel/process.h"

namespace {

using host::CpuIdRegs;
using host::CpuProbe;

// ECX of leaf 0: characters 9 to 12 of the vendor string.
DWORD VendorEcx(const char* vendor12) {
    DWORD ecx = 0;
    std::memcpy(&ecx, vendor12 + 8, 4);
    return ecx;
}

constexpr DWORD kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26,
                kEdxCmov = 1u << 15;
constexpr DWORD kExt3dNow = 1u << 31, kExtEnhanced3dNow = 1u << 30, kExtMmxExt = 1u << 22;

struct Machine {
    const char* vendor;
    DWORD family;        // bits 8 to 11 of leaf 1 EAX
    DWORD leaf1Edx;
    DWORD extendedMax;   // EAX of leaf 0x80000000
    DWORD extendedEdx;   // EDX of leaf 0x80000001
};

host::CpuSimulation Simulate(const Machine& m) {
    host::CpuSimulation cpu;
    cpu.leaves[0] = CpuIdRegs{1, 0, VendorEcx(m.vendor), 0};
    cpu.leaves[1] = CpuIdRegs{m.family << 8, 0, 0, m.leaf1Edx};
    cpu.leaves[0x80000000u] = CpuIdRegs{m.extendedMax, 0, 0, 0};
    cpu.leaves[0x80000001u] = CpuIdRegs{0, 0, 0, m.extendedEdx};
    return cpu;
}

CpuCaps Snapshot() {
    CpuResetSnapshot();
    CpuCaps caps;
    CpuGetCaps(&caps);
    return caps;
}

std::string Words(const CpuCaps& c) {
    std::string out;
    for (int i = 3; i < kCpuCapsWords; ++i) out += char('0' + c.Word(i));
    return out;
}

class CpuCapsTest : public ::testing::Test {
protected:
    void SetUp() override { host::SetDebuggerPresent(false); }
    void TearDown() override {
        host::CpuUseMachine();
        host::SetDebuggerPresent(std::nullopt);
        host::ModuleResetSwitches();
        CpuResetSnapshot();
    }
};

TEST_F(CpuCapsTest, DerivationRows) {
    struct Row {
        const char* what;
        Machine machine;
        std::set<CpuProbe> faulting;
        std::uint32_t raw;
        std::uint32_t verified;
        const char* words;  // words 3 to 13
    };
    const std::uint32_t intel6 = CpuFpu | CpuBrandIntel | CpuFamily6;
    const std::uint32_t amd6 = CpuFpu | CpuBrandAmd | CpuFamily6;
    const Row rows[] = {
        {"Intel with MMX and SSE",
         {"GenuineIntel", 6, kEdxMmx | kEdxSse, 0x80000008u, 0}, {},
         intel6 | CpuMmx | CpuSse | CpuEnhancedMmx, intel6 | CpuMmx | CpuSse | CpuEnhancedMmx,
         "10011000010"},
        {"Intel with SSE2",
         {"GenuineIntel", 15, kEdxMmx | kEdxSse | kEdxSse2 | kEdxCmov, 0x80000008u, 0}, {},
         intel6 | CpuMmx | CpuSse | CpuEnhancedMmx | CpuSse2 | CpuMmx2 | CpuCMov,
         intel6 | CpuMmx | CpuSse | CpuEnhancedMmx | CpuSse2 | CpuMmx2 | CpuCMov, "10011110011"},
        {"Intel whose SSE probe faults",
         {"GenuineIntel", 6, kEdxMmx | kEdxSse, 0x80000008u, 0}, {CpuProbe::Sse},
         intel6 | CpuMmx | CpuSse | CpuEnhancedMmx, intel6 | CpuMmx | CpuEnhancedMmx,
         "10000000000"},
        {"AMD family 6 with 3DNow, extended 3DNow and SSE",
         {"AuthenticAMD", 6, kEdxMmx | kEdxSse, 0x80000008u,
          kExt3dNow | kExtEnhanced3dNow | kExtMmxExt},
         {},
         amd6 | CpuMmx | CpuSse | CpuEnhancedMmx | Cpu3dNow | CpuEnhanced3dNow,
         amd6 | CpuMmx | CpuSse | CpuEnhancedMmx | Cpu3dNow | CpuEnhanced3dNow, "11100001110"},
        {"AMD family 5 with 3DNow",
         {"AuthenticAMD", 5, kEdxMmx, 0x80000001u, kExt3dNow},
         {},
         CpuFpu | CpuBrandAmd | CpuFamily5 | CpuMmx | Cpu3dNow,
         CpuFpu | CpuBrandAmd | CpuFamily5 | CpuMmx | Cpu3dNow, "11000001000"},
        {"AMD whose 3DNow probe faults",
         {"AuthenticAMD", 0x0F, kEdxMmx | kEdxSse | kEdxSse2, 0x80000020u, kExt3dNow},
         {CpuProbe::Amd3dNow},
         amd6 | CpuMmx | CpuSse | CpuEnhancedMmx | CpuSse2 | CpuMmx2 | Cpu3dNow,
         amd6 | CpuMmx | CpuSse | CpuEnhancedMmx | CpuSse2 | CpuMmx2, "10000000000"},
        {"3DNow on another brand gives no word",
         {"CyrixInstead", 6, kEdxMmx, 0x80000001u, kExt3dNow},
         {},
         CpuFpu | CpuBrandCyrix | CpuFamily6 | CpuMmx | Cpu3dNow,
         CpuFpu | CpuBrandCyrix | CpuFamily6 | CpuMmx | Cpu3dNow, "10000000000"},
        {"unknown vendor",
         {"SomeVendorXY", 6, kEdxMmx, 0, 0},
         {},
         CpuFpu | CpuBrandUnknown | CpuFamily6 | CpuMmx,
         CpuFpu | CpuBrandUnknown | CpuFamily6 | CpuMmx, "10000000000"},
        {"IDT family 5",
         {"CentaurHauls", 5, kEdxMmx, 0, 0},
         {},
         CpuFpu | CpuBrandIdt | CpuFamily5 | CpuMmx,
         CpuFpu | CpuBrandIdt | CpuFamily5 | CpuMmx, "10000000000"},
        {"family 4 with the identification instruction: no feature bits",
         {"GenuineIntel", 4, kEdxMmx | kEdxSse, 0x80000001u, kExt3dNow},
         {},
         CpuFpu | CpuBrandIntel | CpuFamily4, CpuFpu | CpuBrandIntel | CpuFamily4, "00000000000"},
        // The extended leaf is read only when leaf 0x80000000 reaches it:
        // here it holds leftovers of another leaf, which must not count.
        {"no extended leaves",
         {"AuthenticAMD", 6, kEdxMmx, 0x00000005u, kExt3dNow | kExtEnhanced3dNow},
         {},
         amd6 | CpuMmx, amd6 | CpuMmx, "10000000000"},
    };
    for (const Row& row : rows) {
        host::CpuSimulation cpu = Simulate(row.machine);
        cpu.faultingProbes = row.faulting;
        host::CpuSimulate(cpu);
        CpuCaps caps = Snapshot();
        EXPECT_EQ(caps.done, 1u) << row.what;
        EXPECT_EQ(caps.rawFlags, row.raw) << row.what;
        EXPECT_EQ(caps.verifiedFlags, row.verified) << row.what;
        EXPECT_EQ(Words(caps), row.words) << row.what;
    }
}

TEST_F(CpuCapsTest, EarlyProcessors) {
    host::CpuSimulation noFpu;
    noFpu.fpuWorks = false;
    host::CpuSimulate(noFpu);
    EXPECT_EQ(CpuIdentify(), 0u);

    host::CpuSimulation i386;
    i386.alignmentFlag = false;
    host::CpuSimulate(i386);
    EXPECT_EQ(CpuIdentify(), std::uint32_t(CpuFpu));
    EXPECT_EQ(CpuHasMmx(), 0);

    host::CpuSimulation noCpuid;
    noCpuid.idFlag = false;
    noCpuid.leaves[1] = CpuIdRegs{0x500, 0, 0, kEdxMmx};  // must not be read
    host::CpuSimulate(noCpuid);
    EXPECT_EQ(CpuIdentify(), std::uint32_t(CpuFpu | CpuBrandIntel | CpuFamily4));
    EXPECT_EQ(CpuHasMmx(), 0);
    noCpuid.divisionKeepsFlags = true;
    host::CpuSimulate(noCpuid);
    EXPECT_EQ(CpuIdentify(), std::uint32_t(CpuFpu | CpuBrandCyrix | CpuFamily4));
}

TEST_F(CpuCapsTest, HasMmxReadsLeafOneOnly) {
    host::CpuSimulation cpu = Simulate({"GenuineIntel", 5, kEdxMmx, 0, 0});
    host::CpuSimulate(cpu);
    EXPECT_EQ(CpuHasMmx(), 1);
    EXPECT_EQ(host::CpuProbeCount(), 0);
    cpu.leaves[1].edx = 0;
    host::CpuSimulate(cpu);
    EXPECT_EQ(CpuHasMmx(), 0);
}

TEST_F(CpuCapsTest, ProbesAreSkippedUnderADebuggerOrWithoutKernel32) {
    host::CpuSimulation cpu = Simulate({"GenuineIntel", 6, kEdxMmx | kEdxSse, 0x80000001u, 0});
    cpu.faultingProbes = {CpuProbe::Sse};
    host::CpuSimulate(cpu);
    EXPECT_EQ(Snapshot().intelSse, 0u);
    EXPECT_EQ(host::CpuProbeCount(), 2);  // MMX and SSE

    host::CpuSimulate(cpu);
    host::SetDebuggerPresent(true);
    CpuCaps caps = Snapshot();
    EXPECT_EQ(host::CpuProbeCount(), 0);
    EXPECT_EQ(caps.verifiedFlags, caps.rawFlags);
    EXPECT_EQ(caps.intelSse, 1u);

    host::SetDebuggerPresent(false);
    host::ModuleSetLibraryPresent("kernel32.dll", false);
    host::CpuSimulate(cpu);
    EXPECT_EQ(Snapshot().verifiedFlags & CpuSse, std::uint32_t(CpuSse));
    EXPECT_EQ(host::CpuProbeCount(), 0);

    // Without the entry point the probes run.
    host::ModuleResetSwitches();
    host::ModuleSetEntryPresent("kernel32.dll", "IsDebuggerPresent", false);
    host::CpuSimulate(cpu);
    EXPECT_EQ(Snapshot().intelSse, 0u);
    EXPECT_EQ(host::CpuProbeCount(), 2);
}

// On Windows 95 the probes run even under a debugger and without kernel32.
// The version class is computed once per process, so this runs in a fresh
// one (a death-test child that re-runs only this test).
TEST_F(CpuCapsTest, ProbesAlwaysRunOnWindows95) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host::SetVersion(0xC3B60004u);  // 9x family, 4.0, build 950
            host::SetDebuggerPresent(true);
            host::ModuleSetLibraryPresent("kernel32.dll", false);
            host::CpuSimulation cpu =
                Simulate({"GenuineIntel", 6, kEdxMmx | kEdxSse, 0x80000001u, 0});
            cpu.faultingProbes = {CpuProbe::Sse};
            host::CpuSimulate(cpu);
            CpuCaps caps = Snapshot();
            std::fprintf(stderr, "probes=%d sse=%u\n", host::CpuProbeCount(),
                         unsigned(caps.verifiedFlags & CpuSse));
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "probes=2 sse=0");
}

TEST_F(CpuCapsTest, TakenOnceUntilReset) {
    host::CpuSimulate(Simulate({"GenuineIntel", 6, kEdxMmx, 0, 0}));
    CpuCaps first = Snapshot();
    host::CpuSimulate(Simulate({"AuthenticAMD", 6, 0, 0, 0}));
    CpuCaps again;
    CpuGetCaps(&again);
    EXPECT_EQ(again.rawFlags, first.rawFlags);
    EXPECT_EQ(host::CpuProbeCount(), 0);
}

TEST_F(CpuCapsTest, FlagNames) {
    EXPECT_STREQ(CpuFlagName(CpuFpu), "FPU");
    EXPECT_STREQ(CpuFlagName(Cpu3dNow), "3DNow");
    EXPECT_STREQ(CpuFlagName(CpuEnhanced3dNow), "Enhanced 3DNow");
    EXPECT_STREQ(CpuFlagName(CpuBrandUnknown), "Brand = unknown");
    EXPECT_STREQ(CpuFlagName(CpuFamily6), "Family = 6");
    EXPECT_STREQ(CpuFlagName(CpuMmx2), "MMX2");
    EXPECT_EQ(CpuFlagName(0x80000000u), nullptr);
    EXPECT_EQ(CpuFlagName(CpuFpu | CpuMmx), nullptr);
}

// ---- the live machine against /proc/cpuinfo ----------------------------------

struct CpuInfo {
    std::string vendor;
    int family = 0;
    std::set<std::string> flags;
};

CpuInfo ReadCpuInfo() {
    std::ifstream in("/proc/cpuinfo");
    CpuInfo info;
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "vendor_id" && info.vendor.empty()) info.vendor = value;
        if (key == "cpu family" && info.family == 0) info.family = std::stoi(value);
        if (key == "flags" && info.flags.empty()) {
            std::istringstream words(value);
            std::string w;
            while (words >> w) info.flags.insert(w);
        }
    }
    return info;
}

TEST(CpuCapsLive, SnapshotAgreesWithProcCpuinfo) {
    CpuInfo info = ReadCpuInfo();
    ASSERT_FALSE(info.vendor.empty()) << "no /proc/cpuinfo";
    host::SetDebuggerPresent(false);
    CpuCaps caps = Snapshot();
    host::SetDebuggerPresent(std::nullopt);
    const std::uint32_t v = caps.verifiedFlags;
    auto has = [&](const char* flag) { return info.flags.count(flag) != 0; };

    EXPECT_TRUE(v & CpuFpu);
    EXPECT_EQ(bool(v & CpuMmx), has("mmx"));
    EXPECT_EQ(bool(v & CpuSse), has("sse"));
    EXPECT_EQ(bool(v & CpuSse2), has("sse2"));
    EXPECT_EQ(bool(v & CpuMmx2), has("sse2"));
    EXPECT_EQ(bool(v & Cpu3dNow), has("3dnow"));
    EXPECT_EQ(bool(v & CpuEnhanced3dNow), has("3dnowext"));
    EXPECT_EQ(bool(v & CpuCMov), has("cmov"));
    EXPECT_EQ(bool(v & CpuBrandIntel), info.vendor == "GenuineIntel");
    EXPECT_EQ(bool(v & CpuBrandAmd), info.vendor == "AuthenticAMD");
    EXPECT_EQ(bool(v & CpuFamily6), info.family >= 6);
    EXPECT_EQ(caps.rawFlags, v);  // every claimed feature works on a live machine
    EXPECT_EQ(CpuHasMmx(), has("mmx") ? 1 : 0);
    CpuResetSnapshot();
}

TEST(CpuCapsLive, ProbesRunOrFaultAsTheProcessorSays) {
    CpuInfo info = ReadCpuInfo();
    ASSERT_FALSE(info.flags.empty()) << "no /proc/cpuinfo";
    auto has = [&](const char* flag) { return info.flags.count(flag) != 0; };
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::Mmx), has("mmx"));
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::Sse), has("sse"));
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::Mmx2), has("sse2"));
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::Sse2), has("sse2"));
    // On processors without 3DNow these fault and are caught.
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::Amd3dNow), has("3dnow"));
    EXPECT_EQ(host::CpuRunProbe(CpuProbe::AmdEnhanced3dNow), has("3dnowext"));
    // The handler was only there for the probes.
    struct sigaction current {};
    sigaction(SIGILL, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
