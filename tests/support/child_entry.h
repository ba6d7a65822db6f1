// Entry points a test program runs in a child process of its own: a test
// starts its own program again with KALIDOR_TEST_CHILD naming the entry, and
// the test main (test_main.cpp) runs that entry instead of the tests and
// exits with its result.
#pragma once

#include <string>
#include <vector>

namespace support {

using ChildMain = int (*)();

// Registers an entry; a namespace-scope object in the test file:
//   const support::ChildEntry kKeep("mutex-keep", &KeepMain);
class ChildEntry {
public:
    ChildEntry(const char* name, ChildMain main);
};

// The command that runs the entry `name` of this test program.
std::vector<std::string> ChildCommand(const std::string& name);

// The test main's part: when KALIDOR_TEST_CHILD is set, runs that entry and
// stores its result (2 for an unknown name) in `*result`; false otherwise.
bool RunChildEntryIfAsked(int* result);

}  // namespace support
