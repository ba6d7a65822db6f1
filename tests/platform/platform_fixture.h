// A test base that gives every test a fresh program folder and leaves the
// file layer's process-wide state (packed index, paths, cache, injected
// faults) clean before and after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fs/files.h"
#include "host/kernel/faults.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "support/support.h"

class PlatformTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        SetProgramFolder(dir.prefix().c_str());
        SetDataFilePath((dir.prefix() + "show.dat").c_str());
    }
    void TearDown() override { Reset(); }

    static void Reset() {
        host::FsClearFaults();
        host::KernelClearFaults();
        PackClearIndex();
        while (CacheCount() > 0) CacheRemove(0);
    }

    // The whole content of a stream from its current position; closes it.
    static std::string Drain(FileStream* stream) {
        std::string out;
        char buf[4096];
        for (;;) {
            std::int32_t n = StreamRead(stream, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
        }
        StreamClose(stream);
        return out;
    }

    static std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    support::TempDir dir;
};
