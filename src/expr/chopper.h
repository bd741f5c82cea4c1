// Chopper: the reader of the expression language. It cuts a text into tokens
// for the evaluator and the built-in functions. The text is either a string
// given with setInput or a line typed at the console: whenever the character
// delivered last ended a line (or the input) and more are wanted, the reader
// fetches a console line with its line editor (console_line.h), which keeps a
// history of the lines typed.
//
// Token kinds:
//   'a'  a name, or a quoted string (text without its quotes)
//   'n'  a number (its characters)
//   'f'  end of line; also a comment, which runs to its line's end (text "#")
//   'e'  end of the input (text not set)
//   27   an escape character
//   'c'  any other character, among them every byte from 128 to 255
//   the character itself for punctuation: ( ) * + - / , ; = @ [ ] { } ...
#pragma once

#include <cstdint>
#include <string>

#include "expr/line_editor.h"
#include "store/vesk_message.h"

// Names and numbers are cut after this many characters; the next one begins
// the next token.
constexpr size_t kTokenMax = 39;
// The last token's text holds at most this many characters (a longer quoted
// string is read to its end, and the rest dropped).
constexpr size_t kLastTextMax = 511;

class Chopper {
 public:
  Chopper();
  Chopper(const Chopper&) = delete;
  Chopper& operator=(const Chopper&) = delete;

  void resetHistory();
  // Reads from `text` from now on; the text is not copied and must stay alive.
  void setInput(const char* text);
  // The next character: 0..255, '\n' at the end of a line, -1 at the end of
  // the input. "\r\n" is delivered as '\n'.
  int16_t nextChar();
  void ungetChar(int16_t c);
  // Writes the next token's text into *text and returns its kind.
  int nextToken(std::string* text);
  // The next nextToken delivers the last token again.
  void ungetToken();
  // Skips tokens to the end of the statement: the end of the input, or an end
  // of line not after + - / * , _ (such a line end continues the statement).
  // Returns 'e' or 'f'.
  int skipStatement();
  // Reads one console line into `line` and reads on from its start; false at
  // the end of the input.
  bool editLine();

  int16_t current = '\n';
  int16_t charPushed = 0;
  uint8_t tokenPushed = 0;
  int16_t pushedChar = 0;
  std::string line;  // the console line, ending in "\r\n"
  std::string lastText;
  int lastKind = 0;
  LineHistory history;
  VeskMessage messages;

 private:
  int readToken(std::string* text);
  const char* cursor_ = nullptr;
};
