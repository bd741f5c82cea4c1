// Printing the expression language's catalogue messages ("msgrhs", "msgvesk").
// A text is printed as it stands; "%s" in it takes `arg`, and no other
// conversion is interpreted, so a text never reads arguments it was not given.
#pragma once

#include <string>

enum class Channel { kStdout, kConsole };

void PrintMessage(Channel channel, const char* module, int number, const char* arg = "");
