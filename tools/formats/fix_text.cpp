/*
 * Turns lines of fix text into structures, and those structures back into lines or into a bank
 * record. Both parsers run through ForEachLine, which splits a line into words and skips blank
 * ones; they check the leading fields themselves and leave the values, options and expression to
 * ReadTail. Helpers below report a problem as a column and a message, and the parser's own `fail`
 * adds the file name and line. The first error ends the parse. The writing functions mirror the
 * parsers, so a change to the syntax has to be made on both sides.
 */
#include "formats/fix_text.h"

#include <cctype>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "formats/words.h"
#include "images/bank_image.h"
#include "store/fix_types.h"

namespace {

// Calls `each` for every line with fields; stops at the first failure.
template <typename Each>
bool ForEachLine(std::string_view text, std::string_view fileName, std::string* err, Each each) {
  std::vector<Word> fields;
  return ForEachTextLine(text, [&](int lineNumber, std::string_view line) {
    int column = 0;
    std::string message;
    if (!SplitWords(line, &fields, &column, &message)) {
      *err = Located(fileName, lineNumber, column, message);
      return false;
    }
    // A blank or comment line has no fields and passes. The last argument is the column just past
    // the line's end, where an error about a missing field points: a line of 9 bytes gives 10.
    return fields.empty() || each(lineNumber, fields, static_cast<int>(line.size()) + 1);
  });
}

// The refused characters have a meaning in the text form: blanks part fields, '"' opens an
// expression, '#' starts a comment, and ':' stands between series and type in a macro fix's name.
// The cast makes bytes from 0x80 up compare as large numbers, so UTF-8 letters pass.
bool IsName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '#' || c == ':' || c == 0x7f)
      return false;
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// FIRST-LAST or one year, 1900 to 9999.
bool ParseYears(std::string_view s, int16_t* from, int16_t* to) {
  // "2020-2022" is split at its first dash into 2020 and 2022; "2021" gives 2021 for both ends.
  // The upper limit of 9999 makes the casts to int16_t below fit, and *from and *to are set only
  // on success.
  size_t dash = s.find('-');
  long a = 0, b = 0;
  if (dash == std::string_view::npos) {
    if (!ParseInteger(s, 1900, 9999, &a)) return false;
    b = a;
  } else if (!ParseInteger(s.substr(0, dash), 1900, 9999, &a) ||
             !ParseInteger(s.substr(dash + 1), 1900, 9999, &b)) {
    return false;
  }
  if (b < a) return false;
  *from = static_cast<int16_t>(a);
  *to = static_cast<int16_t>(b);
  return true;
}

// A value, or '-' for the missing value. On failure sets *message.
bool ParseValue(std::string_view s, float* v, std::string* message) {
  // Tested before ParseFloat: a lone '-' is the missing value, while "-1.5" goes on to be read as
  // a number.
  if (s == "-") {
    *v = kMissingValue;
    return true;
  }
  if (ParseFloat(s, v)) return true;
  *message = IsOutOfFloatRange(s)
                 ? kOutOfFloatRange
                 : "expected a number or '-' for the missing value, not " + std::string(s);
  return false;
}

// The reverse of ParseValue, so that a missing value is written as the '-' it is read from.
std::string Value(float v) {
  return IsMissingValue(v) ? "-" : FormatFloat(v);
}

// Doubles the quotes inside, as the text form asks: a"b becomes "a""b".
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

std::string Years(int16_t from, int16_t to) {
  return from == to ? std::to_string(from) : std::to_string(from) + "-" + std::to_string(to);
}

// The checks on an expression text shared by both kinds of fix: present for
// the types that take one, absent for the others, within the length a run
// can use. Returns an empty message when the text is fine.
std::string TextProblem(char type, const Word* text) {
  // A null `text` means the line had no quoted field, which is not the same as a quoted field with
  // nothing in it. Type m needs the first and is refused the second; type e is refused both, with
  // different messages.
  if (FixTypeTakesExpression(type) && text == nullptr)
    return std::string("type ") + type + " needs an expression in double quotes";
  if (!FixTypeTakesExpression(type) && text != nullptr)
    return std::string("type ") + type + " takes no expression (only e, f and h do)";
  if (text != nullptr && text->text.empty()) return "the expression is empty";
  if (text != nullptr && text->text.size() > static_cast<size_t>(kMaxFixText))
    return "the expression has " + std::to_string(text->text.size()) + " characters, more than " +
           std::to_string(static_cast<size_t>(kMaxFixText));
  return "";
}

bool ValidType(std::string_view s) {
  return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]));
}

// What follows the years on a fix line: VALUE... [options=LETTERS]
// ["EXPRESSION"].
struct Tail {
  // Set by the caller before ReadTail. While it is false, as for macro fixes, a field such as
  // options=s is taken for a value and refused as not being a number.
  bool allowOptions = false;
  std::vector<float> values;
  std::string options;
  std::string text;
  // Filled when ReadTail returns false; the caller turns them into a located error.
  int errorColumn = 0;
  std::string message;
};

// Reads the tail from field k on and checks it: one value per year from
// `from` to `to` (none counted when `from` is -1), the expression as the
// type needs it.
bool ReadTail(const std::vector<Word>& f, size_t k, char type, int16_t from, int16_t to,
              int yearsColumn, int typeColumn, Tail* t) {
  auto fail = [&](int column, std::string message) {
    t->errorColumn = column;
    t->message = std::move(message);
    return false;
  };
  // These two record how far the line has come and so enforce its order: values, then options=,
  // then the expression. `expression` points into f, which must stay unchanged until the text is
  // copied at the end.
  const Word* expression = nullptr;
  bool haveOptions = false;
  for (; k < f.size(); ++k) {
    if (f[k].quoted) {
      if (expression != nullptr) return fail(f[k].column, "a fix has one expression");
      expression = &f[k];
      continue;
    }
    if (expression != nullptr) return fail(f[k].column, "the expression ends the line");
    if (t->allowOptions && f[k].text.rfind("options=", 0) == 0) {
      if (haveOptions) return fail(f[k].column, "options are given once");
      haveOptions = true;
      // 8 is the length of "options=", so "options=s" leaves "s".
      t->options = f[k].text.substr(8);
      if (t->options.empty() || t->options.size() > static_cast<size_t>(kFixOptionsSize - 1))
        return fail(f[k].column, "options=LETTERS gives 1 to 14 letters, such as options=s");
      for (char c : t->options)
        if (!std::isalpha(static_cast<unsigned char>(c)))
          return fail(f[k].column, "options are letters, such as options=s");
      continue;
    }
    if (haveOptions) return fail(f[k].column, "the values come before options=");
    float v = 0;
    std::string message;
    if (!ParseValue(f[k].text, &v, &message)) return fail(f[k].column, message);
    t->values.push_back(v);
  }
  // 2020-2022 needs 2022 - 2020 + 1 = 3 values; a year without a value still takes its '-'. A keep
  // fix without years arrives with `from` at -1 and skips the count.
  if (from >= 0) {
    size_t years = static_cast<size_t>(to - from + 1);
    if (t->values.size() != years)
      return fail(yearsColumn, "the years " + Years(from, to) + " need " + std::to_string(years) +
                                   " value" + (years == 1 ? "" : "s") + ", one per year; " +
                                   std::to_string(t->values.size()) + " given");
  }
  std::string problem = TextProblem(type, expression);
  // A missing expression has no column of its own, so the error points at the type letter that
  // calls for one.
  if (!problem.empty()) return fail(expression ? expression->column : typeColumn, problem);
  if (expression != nullptr) t->text = expression->text;
  return true;
}

}  // namespace

bool ParseVectorFixes(std::string_view text, std::string_view fileName,
                      std::vector<VectorFixText>* fixes, std::string* err) {
  // Earlier contents are dropped. After an error the list still holds the fixes of the lines
  // before the bad one, so the return value must be checked before it is used.
  fixes->clear();
  return ForEachLine(text, fileName, err, [&](int line, const std::vector<Word>& f, int eol) {
    auto fail = [&](int column, const std::string& message) {
      *err = Located(fileName, line, column, message);
      return false;
    };
    if (f.size() < 4)
      return fail(f.size() < 4 ? eol : f[3].column,
                  "a vector fix is VARIABLE TARGET TYPE YEARS VALUE... [options=LETTERS] "
                  "[\"EXPRESSION\"]");
    // Tested before the new fix is added, so a full list refuses the next line that has enough
    // fields, at its first field.
    if (fixes->size() >= static_cast<size_t>(kMaxFixes))
      return fail(f[0].column, "a bank holds at most 500 fixes");
    for (size_t k = 0; k < 4; ++k)
      if (f[k].quoted) return fail(f[k].column, "only an expression is written in quotes");
    VectorFixText x;
    x.line = line;
    x.variable = f[0].text;
    x.variableColumn = f[0].column;
    x.targetColumn = f[1].column;
    x.yearsColumn = f[3].column;
    if (!IsName(x.variable)) return fail(f[0].column, "expected the name of a vector");
    // Digits alone make a sector number, so a group called "12" cannot be a target, while "12a" is
    // read as a group name. The limit of 32767 is the largest int16_t.
    if (AllDigits(f[1].text)) {
      long s = 0;
      if (!ParseInteger(f[1].text, 1, 32767, &s))
        return fail(f[1].column, "a sector is numbered from 1");
      x.sector = static_cast<int16_t>(s);
    } else {
      if (!IsName(f[1].text)) return fail(f[1].column, "expected a sector number or a group name");
      if (f[1].text.size() > static_cast<size_t>(kFixGroupNameSize - 1))
        return fail(f[1].column, "a group name has at most 24 characters here");
      x.isGroup = true;
      x.group = f[1].text;
    }
    if (!ValidType(f[2].text)) return fail(f[2].column, "the type is one letter, such as m or c");
    x.type = f[2].text[0];
    if (!ParseYears(f[3].text, &x.fromYear, &x.toYear))
      return fail(f[3].column, "expected the years as FIRST-LAST or one year, such as 2020-2022");
    Tail tail;
    tail.allowOptions = true;
    // Fields 0 to 3 are used up, so the tail starts at field 4. A wrong number of values is
    // reported at the years, which set how many are needed.
    if (!ReadTail(f, 4, x.type, x.fromYear, x.toYear, x.yearsColumn, f[2].column, &tail))
      return fail(tail.errorColumn, tail.message);
    x.values = std::move(tail.values);
    x.options = std::move(tail.options);
    x.text = std::move(tail.text);
    fixes->push_back(std::move(x));
    return true;
  });
}

bool ParseMacroFixes(std::string_view text, std::string_view fileName,
                     std::vector<MacroFixText>* fixes, std::string* err) {
  fixes->clear();
  return ForEachLine(text, fileName, err, [&](int line, const std::vector<Word>& f, int eol) {
    auto fail = [&](int column, const std::string& message) {
      *err = Located(fileName, line, column, message);
      return false;
    };
    if (f.size() < 2)
      return fail(eol, "a macro fix is SERIES TYPE YEARS VALUE... [\"EXPRESSION\"]");
    for (size_t k = 0; k < 2; ++k)
      if (f[k].quoted) return fail(f[k].column, "only an expression is written in quotes");
    MacroFixText x;
    x.line = line;
    x.series = f[0].text;
    if (!IsName(x.series)) return fail(f[0].column, "expected the name of a series");
    if (!ValidType(f[1].text)) return fail(f[1].column, "the type is one letter, such as m or c");
    x.type = f[1].text[0];
    // The 2 stands for the ':' and the type letter: "invtot" with type m counts as 8 characters.
    if (x.series.size() + 2 > static_cast<size_t>(kMaxMacroFixName))
      return fail(f[0].column, "a macro fix's name SERIES:TYPE has at most 30 characters");
    // A rho fix has a fixed shape of six fields and returns before the general years and tail are
    // read. "invtot r rho 0.5 rs 2019" gives the values {0.5, 2019} and fromYear 2019; a float
    // holds such a year exactly.
    if (x.type == 'r') {
      float rho = 0;
      long rs = 0;
      std::string message;
      if (f.size() != 6 || f[2].text != "rho" || f[4].text != "rs")
        return fail(f.size() > 2 ? f[2].column : eol, "a rho fix is SERIES r rho RHO rs YEAR");
      // ParseValue accepts '-' and leaves `message` empty, so an empty message here means that rho
      // was given as the missing value.
      if (!ParseValue(f[3].text, &rho, &message) || IsMissingValue(rho))
        return fail(f[3].column, message.empty() ? "rho is a number" : message);
      if (!ParseInteger(f[5].text, 1900, 9999, &rs))
        return fail(f[5].column, "rs is a year from 1900 to 9999");
      x.fromYear = static_cast<int16_t>(rs);
      x.values = {rho, static_cast<float>(rs)};
      fixes->push_back(std::move(x));
      return true;
    }
    // The last year serves only to check the number of values and is not stored; MacroFixLine
    // works it out again from that number.
    int16_t to = -1;
    size_t k = 2;
    if (k < f.size() && !f[k].quoted) {
      x.yearsColumn = f[k].column;
      if (!ParseYears(f[k].text, &x.fromYear, &to))
        return fail(f[k].column, "expected the years as FIRST-LAST or one year, such as 2020-2022");
      ++k;
    } else if (x.type != 'k') {
      // Reached when the line ends after the type or goes straight on to a quoted field. A keep
      // fix may do without years, and its fromYear then stays -1.
      return fail(k < f.size() ? f[k].column : eol,
                  "expected the years as FIRST-LAST or one year, such as 2020-2022");
    }
    Tail tail;
    if (!ReadTail(f, k, x.type, x.fromYear, to, x.yearsColumn, f[1].column, &tail))
      return fail(tail.errorColumn, tail.message);
    x.values = std::move(tail.values);
    x.text = std::move(tail.text);
    fixes->push_back(std::move(x));
    return true;
  });
}

std::string VectorFixLine(const VectorFixText& fix) {
  std::string s = fix.variable + " " + (fix.isGroup ? fix.group : std::to_string(fix.sector)) +
                  " " + std::string(1, fix.type) + " " + Years(fix.fromYear, fix.toYear);
  for (float v : fix.values) s += " " + Value(v);
  if (!fix.options.empty()) s += " options=" + fix.options;
  if (!fix.text.empty()) s += " " + Quoted(fix.text);
  return s + "\n";
}

std::string MacroFixLine(const MacroFixText& fix) {
  std::string s = fix.series + " " + std::string(1, fix.type);
  // A rho fix must be handled first: its two values are rho and a year, not a run of yearly
  // values, so the code below would write a wrong span.
  if (fix.type == 'r') {
    return s + " rho " + Value(fix.values.empty() ? 0.0f : fix.values[0]) + " rs " +
           std::to_string(fix.fromYear) + "\n";
  }
  if (fix.fromYear >= 0) {
    // The span follows from the values: fromYear 2020 with 3 values ends in 2020 + 3 - 1 = 2022.
    // ParseMacroFixes has made sure of one value per year.
    int16_t to =
        static_cast<int16_t>(fix.fromYear + (fix.values.empty() ? 0 : fix.values.size() - 1));
    s += " " + Years(fix.fromYear, to);
    for (float v : fix.values) s += " " + Value(v);
  }
  if (!fix.text.empty()) s += " " + Quoted(fix.text);
  return s + "\n";
}

// The yearly values and the source columns do not go into the record, so a caller that needs them
// must take them from `fix`. A group fix gets sector 0 and is known by its groupName until the
// group is resolved.
Fix VectorFixRecord(const VectorFixText& fix) {
  Fix r;
  r.isGroup = fix.isGroup ? 1 : 0;
  r.sector = fix.isGroup ? 0 : fix.sector;
  r.groupName = fix.group;
  r.group = -1;
  r.type = fix.type;
  r.options = fix.options;
  r.fromYear = fix.fromYear;
  r.toYear = fix.toYear;
  r.text = fix.text;
  return r;
}
