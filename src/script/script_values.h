// The three readings of a script value: an integer expression, a hexadecimal
// colour, and a path relative to the data file's folder.
#pragma once

#include <cstdint>
#include <string>

#include "host/base.h"

// Operands and operators alternate strictly from left to right, with no
// precedence and no blanks skipped. Operands: a parenthesised expression, a
// run of digits, or a name (obj(attr), $name, obj.attr, or an object asked
// with id -1) read as the number at the start of its text. A '%' after an
// operand makes it a percentage. Arithmetic wraps as 32-bit integers do;
// division by 0 gives 0. Malformed texts never fail.
std::int32_t ScriptEvaluate(const char* text);

// The text (through ObjResolveName) read as hexadecimal RRGGBB after an
// optional '#'; other characters count as zero digits and only the last six
// digits count. Returned as 0x00BBGGRR; an empty or null text gives 0.
COLORREF ScriptParseColor(const char* text);

// Paths longer than this resolve to an empty text.
inline constexpr std::size_t kScriptPathMax = 259;

// The file path a script text names: null gives the data file's folder; "*/"
// (a packed member) stays as it is; ".\" is dropped and the rest is relative
// to the current folder; '.' followed by anything but '.' or '\' is not
// prefixed; everything else is appended to the data file's folder. Outside the
// packed case every "%.%" stands for the data file's folder. An empty text
// when the result would be longer than kScriptPathMax.
std::string ScriptResolvePath(const char* text);
