#include "support/pnm.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/support.h"

namespace support {

std::vector<std::uint8_t> EncodePnm(const Pnm& picture) {
    const std::string header = (picture.channels == 1 ? "P5\n" : "P6\n") + std::to_string(picture.width) + " " +
                               std::to_string(picture.height) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return out;
}

bool DecodePnm(const std::vector<std::uint8_t>& file, Pnm* picture) {
    std::size_t pos = 0;
    // The next header number; -1 when there is none.
    auto number = [&]() -> long long {
        for (;;) {
            while (pos < file.size() && std::isspace(file[pos])) ++pos;
            if (pos >= file.size() || file[pos] != '#') break;
            while (pos < file.size() && file[pos] != '\n') ++pos;
        }
        if (pos >= file.size() || !std::isdigit(file[pos])) return -1;
        long long value = 0;
        while (pos < file.size() && std::isdigit(file[pos]) && value < (1LL << 32)) value = value * 10 + (file[pos++] - '0');
        return value;
    };
    if (file.size() < 2 || file[0] != 'P' || (file[1] != '5' && file[1] != '6')) return false;
    pos = 2;
    Pnm p;
    p.channels = file[1] == '6' ? 3 : 1;
    const long long width = number(), height = number(), maxval = number();
    if (width <= 0 || height <= 0 || maxval != 255 || pos >= file.size() || !std::isspace(file[pos])) return false;
    ++pos;
    const unsigned long long size = static_cast<unsigned long long>(width) * height * p.channels;
    if (file.size() - pos != size) return false;
    p.width = static_cast<std::int32_t>(width);
    p.height = static_cast<std::int32_t>(height);
    p.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
    *picture = std::move(p);
    return true;
}

void WritePnm(const std::filesystem::path& file, const Pnm& picture) { WriteFileBytes(file, EncodePnm(picture)); }

Pnm ReadPnm(const std::filesystem::path& file) {
    Pnm picture;
    if (!std::filesystem::exists(file)) {
        ADD_FAILURE() << file << " is missing";
    } else if (!DecodePnm(ReadFileBytes(file), &picture)) {
        ADD_FAILURE() << file << " is not a binary PNM picture with 255 as its largest value";
    }
    return picture;
}

}  // namespace support
