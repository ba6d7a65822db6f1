// Writes its arguments (after the program name), each followed by a NUL
// byte, to the file named by its own path with ".args" appended.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string out = std::string(argv[0]) + ".args";
    const std::string part = out + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return 1;
    for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
    std::fclose(file);
    return std::rename(part.c_str(), out.c_str()) == 0 ? 0 : 1;
}
