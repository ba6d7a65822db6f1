// The ANSI code page (Windows-1252) and the machine's UTF-8 texts.
//
// Two pairs of conversions:
// - plain text (captions, font names): AnsiToUtf8 and Utf8ToAnsi, where a
//   character the code page lacks becomes '?';
// - names the machine gives the program (file names, the program's path, its
//   command line): AnsiFromMachine and MachineFromAnsi, which are inverse, so
//   every such name opens again when the program hands it back. A character
//   the code page has is its one byte; any other is kept in a reversible form
//   made of the two bytes the code page leaves unassigned:
//     0x81 followed by the character's UTF-8 sequence (2 to 4 bytes),
//     0x8D followed by one byte that is not part of valid UTF-8.
//   "日本" (E6 97 A5 E6 9C AC) thus reads 81 E6 97 A5 81 E6 9C AC.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Windows-1252 text to UTF-8 (the five unassigned bytes map to the C1
// controls of the same value, as the platform's conversion does).
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; a character the code page lacks, or a malformed
// byte, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// A machine name in the code page, with the reversible form for what the
// code page cannot hold.
std::string AnsiFromMachine(std::string_view machine);
// The machine name of an ANSI name: AnsiToUtf8, except that the reversible
// forms give back the bytes they hold.
std::string MachineFromAnsi(std::string_view ansi);
// The length of the reversible form starting at ansi[at] (0 when there is
// none), so that callers walking names by character can keep it whole.
std::size_t ReversibleFormLength(std::string_view ansi, std::size_t at);
// The character that ansi[at] begins, as text is drawn: a reversible form
// gives the character it holds (U+FFFD for a byte that was no character),
// any other byte its code page character. `length` is the bytes it takes.
char32_t AnsiCharacterAt(std::string_view ansi, std::size_t at, std::size_t& length);

}  // namespace host
