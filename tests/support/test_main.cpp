// The main of every test program: the host starts as a program's would, then
// either a child-process entry runs (child_entry.h) or the tests do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "host/start.h"
#include "support/child_entry.h"

namespace support {

namespace {

constexpr const char* kChildVariable = "KALIDOR_TEST_CHILD";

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

}  // namespace support

int main(int argc, char** argv) {
    host::StartHost();
    if (int result = 0; support::RunChildEntryIfAsked(&result)) return result;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
