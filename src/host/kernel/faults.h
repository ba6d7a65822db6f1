// Failure injection for the kernel services. The file service has its own
// (host::FsAddFault in host/fs/files.h).
//
// A fault of one kind lets the first `skip` matching calls pass and fails the
// next `count` of them (-1: every later one). Allocation faults hit
// GlobalAlloc, GlobalReAlloc and the host heap the modules allocate from
// (host/kernel/heap.h); timer faults hit timeSetEvent. While no fault is
// armed, KernelFaultHit answers from one atomic flag.
#pragma once

namespace host {

enum class KernelFault { Allocation, TimerCreation };

void KernelAddFault(KernelFault kind, int skip = 0, int count = 1);
void KernelClearFaults();
// True when this call is to fail; counts the call.
bool KernelFaultHit(KernelFault kind);

}  // namespace host
