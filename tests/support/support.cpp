#include "support/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace support {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("kalidor-test-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteFileText(const std::filesystem::path& file, const std::string& text) {
    WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadFileText(const std::filesystem::path& file) {
    auto bytes = ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

std::string CompareFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (!std::filesystem::exists(a)) return a.string() + " is missing";
    if (!std::filesystem::exists(b)) return b.string() + " is missing";
    auto x = ReadFileBytes(a);
    auto y = ReadFileBytes(b);
    std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            std::ostringstream s;
            s << "first difference at byte " << i << ": " << int(x[i]) << " against " << int(y[i]);
            return s.str();
        }
    }
    if (x.size() != y.size()) {
        return "sizes differ: " + std::to_string(x.size()) + " against " + std::to_string(y.size());
    }
    return {};
}

bool HaveTool(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

namespace {

// The Debian package of each reference tool the tests use; null for others.
const char* PackageOf(const std::string& program) {
    const std::string name = program.substr(program.rfind('/') + 1);
    static const std::pair<const char*, const char*> kPackages[] = {
        {"cjpeg", "libjpeg-turbo-progs"}, {"djpeg", "libjpeg-turbo-progs"}, {"jpegtran", "libjpeg-turbo-progs"},
        {"tjbench", "libjpeg-turbo-progs"}, {"rdjpgcom", "libjpeg-turbo-progs"}, {"convert", "imagemagick"},    {"sox", "sox"},
        {"ffmpeg", "ffmpeg"},             {"mpg123", "mpg123"},           {"lame", "lame"},
        {"xwd", "x11-apps"},              {"xdotool", "xdotool"},         {"xmessage", "x11-utils"},
        {"fc-match", "fontconfig"},       {"Xvfb", "xvfb"},
    };
    for (const auto& [tool, package] : kPackages) {
        if (name == tool) return package;
    }
    return nullptr;
}

}  // namespace

bool RequireTool(const std::string& program) {
    if (HaveTool(program)) return true;
    const char* package = PackageOf(program);
    ADD_FAILURE() << program << " is missing: install " << (package ? package : "it") << " (see packages.txt)";
    return false;
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input) {
    ToolRun run;
    if (argv.empty()) return run;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    // Feed the input and drain both outputs together so no pipe fills up.
    std::size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) { close(inFd); inFd = -1; }
    else fcntl(inFd, F_SETFL, O_NONBLOCK);
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen) {
        pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (!outOpen) fds[0].fd = -1;
        if (!errOpen) fds[1].fd = -1;
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents) {
            ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += std::size_t(n);
            if (n < 0 || written == input.size()) { close(inFd); inFd = -1; }
        }
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) (i == 0 ? run.out : run.err).append(buf, std::size_t(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
    }
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace support
