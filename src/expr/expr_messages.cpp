/*
 * Looks up a catalogue text, puts the argument in place of its first "%s" and writes it to the
 * chosen channel.
 */
#include "expr/expr_messages.h"

#include <cstdio>

#include "base/console.h"
#include "store/vesk_message.h"

void PrintMessage(Channel channel, const char* module, int number, const char* arg) {
  std::string text = MessageText(module, number);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  if (channel == Channel::kConsole) {
    TheConsole().Write(text);
  } else {
    std::fputs(text.c_str(), stdout);
  }
}
