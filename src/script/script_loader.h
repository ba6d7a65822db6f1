// Loading script files into the function store. A script file is plain text
// of named blocks, "begin NAME" ... "end"; lines outside blocks are ignored.
// Each function is kept as its name and its body of lines, without leading
// blanks and without empty lines, in load order.
#pragma once

#include <cstddef>
#include <string>

struct ScriptFunction {
    std::string name;
    std::string body;
};

// Loads every "*.scr" file of the program's folder (at most 100, in
// case-insensitive name order), then the data file's own script: its path with
// the extension replaced by "scr" (none when the path has no extension). 0.
int ScriptLoadAll(const char* dataFilePath);
// Loads one file; -1 when it cannot be read or is empty.
int ScriptParseFile(const char* path);
// Cuts a script text into functions and stores them.
void ScriptParseText(const char* text);
// Stores a function, normalising its body; 0.
int ScriptAddFunction(const std::string& name, const std::string& body);
// Frees every function and the shared scratch text; 0.
int ScriptFreeAll();

// The stored functions in load order. The store does not change while
// scripts run.
std::size_t ScriptFunctionCount();
const ScriptFunction& ScriptFunctionAt(std::size_t index);
// The first function whose name equals the name ignoring case; null when none.
const ScriptFunction* ScriptFindFunction(const char* name);
