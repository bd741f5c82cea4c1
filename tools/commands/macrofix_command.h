// kivo-data macrofix compile / macrofix list: macro fixes written as text
// (tools/formats/fix_text.h) to a macro fix bank (".bnk" and ".ind"), and back.
#pragma once

#include <string>
#include <vector>

#include "images/vesk_writer.h"

struct Command;

// The fixes of the macro fix bank BASE.bnk/BASE.ind as 'macrofix list' writes
// them: one line a fix in bank order, with its newline, a comment for a
// series not named SERIES:TYPE; *values gets the bank. False with *err.
bool ListMacroFixes(const std::string& base, VeskBankImage* values, std::vector<std::string>* lines,
                    std::string* err);

const Command& MacroFixCompileCommand();
const Command& MacroFixListCommand();
