// Failures inside the decoder and stream classes travel as an exception that
// carries an integer code; the plain functions in front of them catch it.
//   0     a stream operation the class does not support
//   7000  a BufferedStream's buffer (or an OwnedMemoryStream's memory) cannot be allocated
//   7001  a ReadAheadStream's ring cannot be allocated
//   7002  a ProgramStreamDemux read asks for kind 5
//   7004  a demultiplexer's packet buffer cannot be allocated
//   7006  more than 128 bytes would have to be carried over to the next packet buffer
//   7007  a BitReader's own buffer cannot be allocated
//   7008  a BitReader's word pointer passed the end of its data at a refill
//   7050  a SectorStream seek that is not from the start
#pragma once

#include <cstdint>
#include <new>

#include "host/kernel/faults.h"

struct AudioError {
    std::int32_t code;
};

[[noreturn]] inline void AudioRaise(std::int32_t code) { throw AudioError{code}; }

// Objects of the audio engine are allocated through the host's allocation
// fault switch, so tests can make any of them fail; null on failure.
template <class T, class... Args>
T* AudioNew(Args&&... args) {
    if (host::KernelFaultHit(host::KernelFault::Allocation)) return nullptr;
    return new (std::nothrow) T(static_cast<Args&&>(args)...);
}
