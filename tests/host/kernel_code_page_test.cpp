// The code page conversions: machine names survive the way to the program's
// code page and back, whatever bytes they hold.
#include <gtest/gtest.h>

#include <string>

#include "host/kernel/code_page.h"

namespace {

TEST(KernelCodePage, MachineNamesComeBackUnchanged) {
    struct Case {
        std::string machine;
        std::string ansi;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},                      // in the code page
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\x81\xE6\x97\xA5\x81\xE6\x9C\xAC"},  // not in it
        {"\xF0\x9F\x98\x80", "\x81\xF0\x9F\x98\x80"},                      // four bytes
        {"\xC2\x81\xC2\x8D", "\x81\xC2\x81\x81\xC2\x8D"},                  // the form bytes' own characters
        {"bad\xFF\xE6\x97", "bad\x8D\xFF\x8D\xE6\x8D\x97"},                 // no UTF-8: byte by byte
        {"\xC0\xAF\xED\xA0\x80", "\x8D\xC0\x8D\xAF\x8D\xED\x8D\xA0\x8D\x80"},  // overlong, surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::AnsiFromMachine(c.machine), c.ansi) << c.machine;
        EXPECT_EQ(host::MachineFromAnsi(c.ansi), c.machine) << c.machine;
    }
    // Bytes of the program's own that only look like a form start stay
    // characters of the code page.
    EXPECT_EQ(host::MachineFromAnsi("\x81" "a\x8D"), "\xC2\x81" "a\xC2\x8D");
    // Plain text knows no forms.
    EXPECT_EQ(host::Utf8ToAnsi("\xE6\x97\xA5 \xC3\xA9\xFF"), "? \xE9?");
}

}  // namespace
