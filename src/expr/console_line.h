// The line editor at the console: reads keys through the console layer, applies
// them to a LineEditor and draws the result. At a terminal the line is redrawn
// after every key, the cursor standing at column (position + 2) of the row
// where editing began (a one-character prompt is assumed in column 1). Without
// a terminal nothing is drawn but the '?' listing and the finished line.
#pragma once

#include <string>

#include "expr/line_editor.h"

// Reads one line into *line (without its line end) and remembers it in
// `history`. The interrupt key ends the program with exit status 0. At the end
// of input a line with text ends as after Enter; with none typed the result is
// false, so that a reader sees the end of its input instead of waiting.
bool ReadConsoleLine(LineHistory& history, std::string* line);
