// Statement dispatch: a table from statement keyword id to the handler that
// carries the statement out. The language's own statements ("goto", "if",
// "string") are in it from the start; modules above the store fill in the
// others. A statement without a handler does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "script/script_params.h"

// Carries out one statement line. A jump puts its label into `label` and
// returns 1; everything else returns 0.
using ScriptStatement = int (*)(ScriptParams& params, std::string& label);

// Whether the keyword is one of the 39 statement keywords.
bool ScriptIsStatement(std::int32_t keywordId);
// Installs the handler of a statement keyword (null removes it); ignored for
// ids that are no statement.
void ScriptSetStatement(std::int32_t keywordId, ScriptStatement handler);
// The handler of a statement keyword; null when it has none.
ScriptStatement ScriptGetStatement(std::int32_t keywordId);
// Runs the statement's handler; 0 when it has none.
int ScriptRunStatement(std::int32_t keywordId, ScriptParams& params, std::string& label);
