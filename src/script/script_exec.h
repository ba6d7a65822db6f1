// Running script functions: calls by name, bodies line by line with jumps,
// and the reading of one line as a label, string assignments, a statement or
// a call of another function. Synchronous, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

// Calls and '(' nesting stop at this depth: a deeper call does nothing.
inline constexpr int kScriptMaxDepth = 256;

// "exit" (any case) posts the quit message; 0. Otherwise runs the first
// function of the name (ignoring case); 0. A null or unknown name gives the
// "viewer" object's window the keyboard focus (not in a screen-saver preview)
// and returns -1, as does a call nested deeper than kScriptMaxDepth.
std::int32_t ScriptCall(const char* name);
// Runs the lines of a body, carrying out jumps; 0.
int ScriptRunBody(const char* body);
// Runs one line (up to its line end): 1 when it asks for a jump (the label is
// in `label`); 0 after a label line, an assignment line or a statement; -1 for
// a call of a user function, an unknown word, an empty line or a keyword that
// is no statement.
std::int32_t ScriptExecuteLine(const char* line, std::string& label);
// The name=value items of one line become string objects; a value in '(' is
// evaluated first.
void ScriptAssignStrings(const char* text);
// Trace hook of the interpreter; it logs nothing.
void ScriptLog(const char* format, const char* text);
// Bounds the lines that bodies may run from now on, for a harness that runs
// scripts of unknown origin (whose jumps may loop for ever): once `lines`
// more have run, every running body ends as at a jump to a missing label,
// until the bound is set again. Negative, as at start: no bound.
void ScriptSetLineBudget(std::int64_t lines);
