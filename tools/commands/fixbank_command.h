// kivo-data fixbank compile / fixbank list: vector fixes written as text
// (tools/formats/fix_text.h) to a ".fin" bank and the VAM file's "fix" vector, and back.
#pragma once

#include <string>
#include <vector>

#include "images/vam_image.h"

struct Command;

// The fixes of the bank `finPath` on the VAM file `image` (read from
// `vamPath`) as 'fixbank list' writes them: one line a fix in bank order, with
// its newline, a comment for a fix on no variable's chain. False with *err.
bool ListVectorFixes(const std::string& finPath, const VamImage& image, const std::string& vamPath,
                     std::vector<std::string>* lines, std::string* err);
// The same with the directory from `image` and the values of the vector fix
// from `values` (an image of the same file that may hold only its vectors).
bool ListVectorFixes(const std::string& finPath, const VamImage& image, const VamImage& values,
                     const std::string& vamPath, std::vector<std::string>* lines, std::string* err);

const Command& FixBankCompileCommand();
const Command& FixBankListCommand();
