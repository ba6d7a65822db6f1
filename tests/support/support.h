// Shared helpers for the module tests: temporary folders, whole-file reads and
// byte-exact comparison, and finding and running an outside reference tool.
// PNM pictures are in support/pnm.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The folder as text ending in '/', ready to be used as a prefix.
    std::string prefix() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& file, const std::string& text);
std::string ReadFileText(const std::filesystem::path& file);

// Empty when the two files hold the same bytes, else a description of the
// first difference (or of a missing file).
std::string CompareFiles(const std::filesystem::path& a, const std::filesystem::path& b);

// Result of an outside program run without a shell.
struct ToolRun {
    int exitCode = -1;   // -1 when it could not be started or was killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv[0] (looked up on PATH unless it holds a '/') with the given
// arguments, each passed as one argument; standard input is empty or `input`.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input = {});

// True when the program can be found (on PATH, or at the path given).
bool HaveTool(const std::string& program);
// HaveTool, and when the program is missing a failure of the calling test
// that names the Debian package to install. A missing reference tool is a
// failure, never a skip: `ASSERT_TRUE(support::RequireTool("djpeg"));`, or
// in a helper `if (!support::RequireTool("djpeg")) return {};`.
[[nodiscard]] bool RequireTool(const std::string& program);

// ImageMagick, always by this path: other programs named "convert" exist.
inline constexpr const char* kConvert = "/usr/bin/convert";

}  // namespace support
