// SectorStream: an InputStream over raw CD sectors of 2352 bytes that hands
// on their user data, 2324 bytes from 24 bytes into each sector (the 28 bytes
// from one sector's user data to the next are passed over). Nothing in the
// program creates one.
#pragma once

#include <cstdint>

#include "audio/decode/input_stream.h"

class SectorStream : public InputStream {
public:
    static constexpr std::int32_t kSectorBytes = 2352;
    static constexpr std::int32_t kUserBytes = 2324;
    static constexpr std::int32_t kUserOffset = 24;

    // The sectors start `offset` bytes into the source (not owned). A source
    // before them is sought to the first one's user data; a source further on
    // to the user data of the sector it stands in or before (the sector
    // before when the source ends first).
    SectorStream(InputStream* source, std::int32_t offset);

    // User data; a short read of the source ends the stream.
    std::int32_t Read(void* buffer, std::int32_t length, std::int32_t kind) override;
    // From the start only (else throws 7050): to the user-data byte of that
    // logical position, or, inside a sector, on to the next sector's user
    // data. Returns the logical position.
    std::int32_t Seek(std::int32_t position, std::int32_t whence) override;
    // The same from wherever the source stands.
    void UpdatePosition() override;
    std::int32_t Tell() override { return logical_; }
    // The logical position of the creation, the last seek or update.
    std::int32_t GetPosition() override { return position_; }
    // Whole sectors' user data plus that of the last part, at most 2324.
    std::int32_t GetSize() override;

private:
    void Synchronize(std::int32_t sourcePosition);

    InputStream* source_;
    std::int32_t base_;
    std::int32_t logical_ = 0;
    std::int32_t position_ = 0;
    std::int32_t left_ = kUserBytes;   // user data left in the current sector
    bool end_ = false;
};
