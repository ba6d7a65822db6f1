#include "host/kernel/cpu.h"

#include <cpuid.h>
#include <setjmp.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <string>

namespace host {
namespace {

struct CpuState {
    std::mutex mutex;
    std::optional<CpuSimulation> simulation;
    std::optional<bool> debugger;
    int probes = 0;
};

CpuState& State() {
    static CpuState* state = new CpuState;
    return *state;
}

// ---- the machine ------------------------------------------------------------

CpuIdRegs MachineCpuId(DWORD leaf) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    return CpuIdRegs{a, b, c, d};
}

bool MachineFpuWorks() {
    unsigned short status = 0xFFFF, control = 0;
    asm volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=a"(status), "=m"(control));
    return (status & 0xFF) == 0 && (control & 0x103F) == 0x3F;
}

// Flips one EFLAGS bit, reads it back and restores the original flags.
bool MachineCanToggleFlag(unsigned long long bit) {
    unsigned long long before, after;
    asm volatile(
        "pushfq\n\t"
        "popq %0\n\t"
        "movq %0, %1\n\t"
        "xorq %2, %1\n\t"
        "pushq %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %1\n\t"
        "pushq %0\n\t"
        "popfq"
        : "=&r"(before), "=&r"(after)
        : "r"(bit)
        : "cc");
    return ((before ^ after) & bit) != 0;
}

// 5 / 2 with the arithmetic flags cleared first; true when the low flag byte
// still reads 2 afterwards.
bool MachineDivisionKeepsFlags() {
    unsigned long long flags;
    asm volatile(
        "movl $5, %%eax\n\t"
        "movb $2, %%cl\n\t"
        "pushfq\n\t"
        "andq $~0x8D5, (%%rsp)\n\t"
        "popfq\n\t"
        "divb %%cl\n\t"
        "pushfq\n\t"
        "popq %0"
        : "=r"(flags)
        :
        : "rax", "rcx", "cc");
    return (flags & 0xFF) == 2;
}

thread_local sigjmp_buf* tProbeResume = nullptr;

void OnIllegalInstruction(int) { siglongjmp(*tProbeResume, 1); }

void RunInstruction(CpuProbe probe) {
    switch (probe) {
        case CpuProbe::Mmx:
            asm volatile("movq %%mm0, %%mm1\n\temms" ::: "mm0", "mm1");
            break;
        case CpuProbe::Sse:
            asm volatile("addps %%xmm0, %%xmm0" ::: "xmm0");
            break;
        case CpuProbe::Mmx2:
            asm volatile("pmuludq %%xmm0, %%xmm0" ::: "xmm0");
            break;
        case CpuProbe::Sse2:
            asm volatile("addpd %%xmm0, %%xmm0" ::: "xmm0");
            break;
        case CpuProbe::Amd3dNow:
            // pfmul mm0, mm0; femms
            asm volatile(".byte 0x0f, 0x0f, 0xc0, 0xb4\n\t.byte 0x0f, 0x0e" ::: "mm0");
            break;
        case CpuProbe::AmdEnhanced3dNow:
            // pfnacc mm0, mm0; femms
            asm volatile(".byte 0x0f, 0x0f, 0xc0, 0x8a\n\t.byte 0x0f, 0x0e" ::: "mm0");
            break;
    }
}

// The illegal-instruction handler is installed for this probe only and the
// previous one restored afterwards.
bool MachineRunProbe(CpuProbe probe) {
    struct sigaction handler {}, previous {};
    handler.sa_handler = OnIllegalInstruction;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_NODEFER;
    sigjmp_buf resume;
    tProbeResume = &resume;
    sigaction(SIGILL, &handler, &previous);
    volatile bool ran = false;
    if (sigsetjmp(resume, 1) == 0) {
        RunInstruction(probe);
        ran = true;
    }
    sigaction(SIGILL, &previous, nullptr);
    tProbeResume = nullptr;
    return ran;
}

bool MachineDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

// The simulated processor's answer when a test set one, else the machine's.
template <class Simulated, class Machine>
auto Ask(Simulated simulated, Machine machine) {
    {
        CpuState& s = State();
        std::lock_guard<std::mutex> g(s.mutex);
        if (s.simulation) return simulated(*s.simulation);
    }
    return machine();
}

}  // namespace

CpuIdRegs CpuId(DWORD leaf) {
    return Ask(
        [leaf](const CpuSimulation& cpu) {
            auto it = cpu.leaves.find(leaf);
            return it == cpu.leaves.end() ? CpuIdRegs{} : it->second;
        },
        [leaf] { return MachineCpuId(leaf); });
}

bool CpuFpuWorks() {
    return Ask([](const CpuSimulation& cpu) { return cpu.fpuWorks; }, MachineFpuWorks);
}

bool CpuCanToggleAlignmentFlag() {
    return Ask([](const CpuSimulation& cpu) { return cpu.alignmentFlag; },
               [] { return MachineCanToggleFlag(1ull << 18); });
}

bool CpuCanToggleIdFlag() {
    return Ask([](const CpuSimulation& cpu) { return cpu.idFlag; },
               [] { return MachineCanToggleFlag(1ull << 21); });
}

bool CpuDivisionKeepsFlags() {
    return Ask([](const CpuSimulation& cpu) { return cpu.divisionKeepsFlags; },
               MachineDivisionKeepsFlags);
}

bool CpuRunProbe(CpuProbe probe) {
    {
        CpuState& s = State();
        std::lock_guard<std::mutex> g(s.mutex);
        ++s.probes;
        if (s.simulation) return s.simulation->faultingProbes.count(probe) == 0;
    }
    return MachineRunProbe(probe);
}

int CpuProbeCount() {
    CpuState& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    return s.probes;
}

void CpuSimulate(const CpuSimulation& cpu) {
    CpuState& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    s.simulation = cpu;
    s.probes = 0;
}

void CpuUseMachine() {
    CpuState& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    s.simulation.reset();
    s.probes = 0;
}

void SetDebuggerPresent(std::optional<bool> present) {
    CpuState& s = State();
    std::lock_guard<std::mutex> g(s.mutex);
    s.debugger = present;
}

}  // namespace host

BOOL IsDebuggerPresent() {
    {
        host::CpuState& s = host::State();
        std::lock_guard<std::mutex> g(s.mutex);
        if (s.debugger) return *s.debugger ? TRUE : FALSE;
    }
    return host::MachineDebuggerPresent() ? TRUE : FALSE;
}
