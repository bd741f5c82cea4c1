// kivo-data macrofix compile / macrofix list: macro fixes written as text
// (tools/fix_text.h) to a macro fix bank (".bnk" and ".ind"), and back.
#pragma once

struct Command;

const Command& MacroFixCompileCommand();
const Command& MacroFixListCommand();
