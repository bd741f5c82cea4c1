// kivo-data fixbank compile / fixbank list: vector fixes written as text
// (tools/fix_text.h) to a ".fin" bank and the VAM file's "fix" vector, and back.
#pragma once

struct Command;

const Command& FixBankCompileCommand();
const Command& FixBankListCommand();
