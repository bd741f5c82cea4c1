// The message catalogue: texts of the console messages, grouped in seven
// numbered module tables ("msgbk", "msgvesk", "msglsc", "msgrhs", "msgutil",
// "msgbpl", "msgrc") and looked up by module name and number.
//
// The tables are class-wide: the first live VeskMessage builds and fills
// them, later ones only count, and the last one destroyed frees them. One
// program-wide instance keeps them filled for the whole run.
#pragma once

#include <optional>
#include <string>

// One catalogue entry: its text, or none.
class VeskMsg {
 public:
  // Replaces the text by a copy of `text`.
  void set(const char* text) { this->text = text; }

  std::optional<std::string> text;
};

class VeskMessage {
 public:
  VeskMessage();
  ~VeskMessage();
  VeskMessage(const VeskMessage&) = delete;
  VeskMessage& operator=(const VeskMessage&) = delete;

  // The text of entry `number` of `module` (exact, case-sensitive name), or
  // nullptr for an unknown module, a number outside the table, an entry
  // without a text, or tables not built. The instance plays no part.
  static const char* lookup(const char* module, int number);

  // Live instances and whether the tables are built.
  static int instances();
  static bool filled();
};

// The text of an entry as a printable format: "" where lookup gives none.
const char* MessageText(const char* module, int number);

// The program-wide catalogue.
extern VeskMessage ProgramMessages;
