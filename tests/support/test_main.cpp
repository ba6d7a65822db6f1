// The main of every test program: the host starts as a program's would, then
// either a child-process entry runs (child_entry.h) or the tests do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "host/start.h"
#include "support/child_entry.h"

namespace support {

namespace {

constexpr const char* kChildVariable = "KALIDOR_TEST_CHILD";
constexpr const char* kObjectFolderVariable = "KALIDOR_OBJECT_FOLDER";

std::map<std::string, ChildMain>& Entries() {
    static std::map<std::string, ChildMain> entries;
    return entries;
}

}  // namespace

ChildEntry::ChildEntry(const char* name, ChildMain main) { Entries()[name] = main; }

std::vector<std::string> ChildCommand(const std::string& name) {
    return {"env", std::string(kChildVariable) + "=" + name,
            std::filesystem::read_symlink("/proc/self/exe").string()};
}

bool RunChildEntryIfAsked(int* result) {
    const char* name = std::getenv(kChildVariable);
    if (!name) return false;
    const auto it = Entries().find(name);
    if (it == Entries().end()) {
        std::fprintf(stderr, "no child entry \"%s\"\n", name);
        *result = 2;
    } else {
        *result = it->second();
    }
    return true;
}

// Named objects (mutexes) are the user's across the machine: every test
// process takes them in a folder of its own, which the processes it starts
// inherit, so suites of several checkouts run side by side.
void UseOwnNamedObjectFolder() {
    if (const char* inherited = std::getenv(kObjectFolderVariable); inherited && *inherited) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "kalidor-objects-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    static const std::string folder = pattern;
    setenv(kObjectFolderVariable, folder.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

}  // namespace support

int main(int argc, char** argv) {
    support::UseOwnNamedObjectFolder();
    host::StartHost();
    if (int result = 0; support::RunChildEntryIfAsked(&result)) return result;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
