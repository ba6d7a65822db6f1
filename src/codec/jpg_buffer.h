// The codec's per-picture buffers (rows of blocks, coefficients, output
// bytes) come from the host heap, so that a test can make them fail; the
// failure reaches the caller as the out-of-memory result.
#pragma once

#include <vector>

#include "host/kernel/heap.h"

template <class T>
using JpgBuffer = std::vector<T, host::HeapAllocator<T>>;
