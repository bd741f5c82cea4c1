/*
 * Runs the built-in functions of the expression language. callFunction reads the name after '@'
 * and Dispatch picks the handler, which reads its own parentheses from the same reader, calls
 * evaluate for expression arguments and then works in place on the first N entries of x. Since
 * evaluate consumes the ')' or ',' that ends an argument, handlers test its end code instead of
 * reading that token again. An Escape inside an argument is passed up as 27, while a fault in the
 * arguments becomes kFailed.
 */
#include "expr/functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/console.h"
#include "base/support.h"
#include "base/system_random.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "expr/expr_messages.h"
#include "store/group_home.h"

namespace {

using Series = std::vector<float>;

// Must differ from 0 and from 27, which mean success and Escape to the caller.
constexpr int kFailed = 1;

size_t Periods() {
  return static_cast<size_t>(SeriesLength());
}

// A number token's digits up to the first non-digit, saturating.
int DigitsOf(const std::string& text) {
  return TextToInt(text.c_str());
}

int Fail(const char* label) {
  PrintMessage(Channel::kStdout, "msgrhs", 9, label);
  return kFailed;
}

// The token is used up even when its kind does not match, so a failed test cannot be followed by a
// second test of the same token.
bool Next(Chopper& r, int kind, std::string* text) {
  return r.nextToken(text) == kind;
}

// --- Element by element: '(' e ')' then a transformation -----------------

template <typename Transform>
int Unary(Chopper& r, Series& x, const char* label, Transform transform) {
  std::string text;
  if (!Next(r, '(', &text)) return Fail(label);
  int16_t end = evaluate(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end != ')') return Fail(label);
  // The transformation is also given missing values. One that must keep them is wrapped in
  // KeepMissing; the others decide for themselves.
  for (size_t t = 0; t < Periods(); ++t) x[t] = transform(x[t]);
  return 0;
}

// Keeps the missing value; `f` works on the others in double precision.
template <typename F>
auto KeepMissing(F f) {
  return [f](float v) { return isMissing(v) ? v : static_cast<float>(f(double{v})); };
}

int Pct(Chopper& r, Series& x) {
  std::string text;
  if (!Next(r, '(', &text)) return Fail("@pct");
  int16_t end = evaluate(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end != ')') return Fail("@pct");
  // Runs from the last period back, because each step needs the level of the period before, not
  // its percentage. For example 100, 110, 121 becomes missing, 10, 10.
  for (size_t t = Periods() - 1; t >= 1; --t) {
    if (isMissing(x[t]) || x[t - 1] == 0.0f || isMissing(x[t - 1])) {
      x[t] = kMissingValue;
    } else {
      x[t] = static_cast<float>(100.0 * (double{x[t]} - x[t - 1]) / x[t - 1]);
    }
  }
  // The first period has nothing before it to compare with.
  x[0] = kMissingValue;
  return 0;
}

// --- Functions with more arguments ---------------------------------------

// Halves round away from zero; a value whose scaled form no 32-bit integer
// holds (or not a number) stays as it is.
int Round(Chopper& r, Series& x) {
  std::string text;
  if (!Next(r, '(', &text)) return Fail("round");
  int16_t end = evaluate(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end != ',' || !Next(r, 'n', &text)) return Fail("round");
  int d = DigitsOf(text);
  if (!Next(r, ')', &text)) return Fail("round");
  float s = 1.0f;
  // Stops once s overflows to infinity, so a huge digit count does not keep the loop running; the
  // range test below then leaves the values as they are.
  for (int i = 0; i < d && std::isfinite(s); ++i) s *= 10.0f;
  float u = 1.0f / s;
  for (size_t t = 0; t < Periods(); ++t) {
    double scaled = double{s} * x[t];
    // With d = 1, 2.75 scales to 27.5, becomes 28 after adding 0.5 and cutting, and ends as 2.8;
    // -2.75 goes through -28 to -2.8.
    double v = x[t] >= 0 ? scaled + 0.5 : scaled - 0.5;
    // Written as a negated comparison so that a NaN, for which the comparison is false, is skipped
    // too. The conversion to int32_t below is undefined outside this range.
    if (!(std::fabs(v) < 2147483648.0)) continue;
    int32_t k = static_cast<int32_t>(v);
    x[t] = static_cast<float>(double{u} * k);
  }
  return 0;
}

int Pow(Chopper& r, Series& x) {
  std::string text;
  if (!Next(r, '(', &text)) return Fail("@pow");
  int16_t end = evaluate(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end != ',') return kFailed;
  int kind = r.nextToken(&text);
  double sign = 1.0;
  // A minus sign arrives as a token of its own, so a negative exponent takes two tokens.
  if (kind == '-') {
    sign = -1.0;
    kind = r.nextToken(&text);
  }
  if (kind != 'n') return Fail("@pow");
  double p = sign * std::strtod(text.c_str(), nullptr);
  if (!Next(r, ')', &text)) return Fail("@pow");
  for (size_t t = 0; t < Periods(); ++t) {
    if (!isMissing(x[t])) x[t] = static_cast<float>(std::pow(double{x[t]}, p));
  }
  return 0;
}

// Draws from the system generator, so a run's values continue its sequence
// after the stochastic draws.
int Rand(Chopper& r, Series& x) {
  std::string text;
  if (!Next(r, '(', &text) || !Next(r, ')', &text)) {
    PrintMessage(Channel::kConsole, "msgrhs", 9, "@rand");
    return kFailed;
  }
  for (size_t t = 0; t < Periods(); ++t) x[t] = static_cast<float>(nextSystem()) / 32768.0f;
  return 0;
}

// The start of @cum and @peak: '(' name ',' and the first argument into x.
// Returns the argument's end code, or 0 when the start is out of place.
int16_t NamedStart(Chopper& r, Series& x) {
  std::string text;
  // The name must be there but is not kept: the next token overwrites it. The result 0 is free for
  // this use because it is none of evaluate's end codes.
  if (!Next(r, '(', &text) || !Next(r, 'a', &text) || !Next(r, ',', &text)) return 0;
  return evaluate(r, x);
}

int CumSyntax() {
  PrintMessage(Channel::kStdout, "msgrhs", 7);
  return kFailed;
}

int Cum(Chopper& r, Series& x) {
  int16_t end = NamedStart(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end != ',') return CumSyntax();
  Series spill;
  end = evaluate(r, spill);
  if (end == kEndEscape) return kEndEscape;
  if (end != ')') return CumSyntax();
  float c = isMissing(x[0]) ? 0.0f : x[0];
  for (size_t t = 0; t < Periods(); ++t) {
    // The stock c loses the share spill[t] before the new amount is added. With c = 15, a spill of
    // 0.2 and an amount of 10, the result is 12 + 10 = 22.
    double keep = (1.0 - spill[t]) * c;
    // A missing amount stays missing in x, but the stock goes on shrinking, so later periods
    // continue from the reduced value.
    if (isMissing(x[t])) {
      c = static_cast<float>(keep);
    } else {
      c = static_cast<float>(keep + x[t]);
      x[t] = c;
    }
  }
  return 0;
}

int PeakSyntax() {
  PrintMessage(Channel::kStdout, "msgrhs", 8);
  return kFailed;
}

int Peak(Chopper& r, Series& x) {
  int16_t end = NamedStart(r, x);
  if (end == kEndEscape) return kEndEscape;
  if (end == 0) return PeakSyntax();
  if (end != ',') return kFailed;
  std::string text;
  if (!Next(r, 'n', &text)) return PeakSyntax();
  double s = std::strtod(text.c_str(), nullptr);
  if (!Next(r, ')', &text)) return PeakSyntax();
  // Runs forward, so x[t - 1] is already the peak so far and the decline compounds. With s = 0.1,
  // the values 100, 50, 85 become 100, 90, 85: 90 beats 50, but 81 does not beat 85.
  for (size_t t = 1; t < Periods(); ++t) {
    double v = (1.0 - s) * x[t - 1];
    // Lets a fading peak reach exactly zero instead of shrinking without end.
    if (std::fabs(v) < 1.0e-6) v = 0.0;
    if (x[t] < v) x[t] = static_cast<float>(v);
  }
  return 0;
}

// --- csum ----------------------------------------------------------------

constexpr int kSectorFlags = 500;

// Indexed by sector number, so entry 0 stays unused. Flags start false, and a sector named twice
// still counts once in the sum.
struct SectorSet {
  bool flags[kSectorFlags] = {};

  // Sets sector k, refusing numbers outside 1..499.
  void set(long k, bool v) {
    if (k < 1 || k >= kSectorFlags) {
      std::printf("\nSector %ld in @csum is outside 1 to %d and is left out.", k, kSectorFlags - 1);
      return;
    }
    flags[k] = v;
  }
};

// The members of group k of the group definitions; false (reported) when
// there is no such group.
bool GroupMembers(int k, std::vector<int16_t>* members) {
  // Both the loaded count and the real size of the table are checked before k is used as an index.
  if (k < 0 || k >= GroupDefinitions.loaded ||
      static_cast<size_t>(k) >= GroupDefinitions.defns.size()) {
    std::printf("\nGroup %d is not defined: %s holds %d groups, numbered from 0.", k, kGroupsFile,
                GroupDefinitions.loaded);
    return false;
  }
  *members = GroupDefinitions.defns[static_cast<size_t>(k)].members;
  return true;
}

// Reads a group definition up to and including csum's closing ')'. A fault is
// reported and ends the definition; the sectors flagged so far stand.
void ReadGroupDefinition(Chopper& r, SectorSet& set) {
  std::string text;
  // Whether sectors are now being included or excluded; every parenthesis flips it. In 1-26(5,7)
  // followed by csum's ')', the range sets 1 to 26, '(' turns v false so 5 and 7 are cleared, and
  // the inner ')' turns it true again.
  bool v = true;
  int depth = 0;
  long last = 0;
  int before = 0;
  for (;;) {
    int kind = r.nextToken(&text);
    switch (kind) {
      case 'n':
        last = DigitsOf(text);
        set.set(last, v);
        break;
      case '-': {
        if (!Next(r, 'n', &text)) {
          std::printf("\nA - must be followed by a number.");
          return;
        }
        long h = DigitsOf(text);
        if (h >= kSectorFlags) {
          // Called only for its message: the whole range is dropped, rather than cut at 499 or
          // reported sector by sector.
          set.set(h, v);
          break;
        }
        // The range starts again at the number before it, which does no harm. With no number
        // before, -5 means 1 to 5, and an end below the start sets nothing.
        for (long k = last < 1 ? 1 : last; k <= h; ++k) set.set(k, v);
        break;
      }
      case ':': {
        if (!Next(r, 'n', &text)) {
          std::printf("\nA : must be followed by a number.");
          return;
        }
        std::vector<int16_t> members;
        if (GroupMembers(DigitsOf(text), &members)) {
          for (int16_t m : members) set.set(m, v);
        }
        break;
      }
      case '(':
        v = !v;
        ++depth;
        break;
      case ')':
        v = !v;
        // A depth below zero means this ')' closes csum itself and not a group inside the
        // definition.
        if (--depth < 0) return;
        break;
      case ',':
        break;
      case 'f':
        // Right after a comma, an 'f' lets the definition go on; a second 'f' in a row ends it,
        // since before is then 'f' and no longer ','.
        if (before != ',') return;
        break;
      default:
        std::printf("\nUnrecognized element %s", kind == 'e' ? "" : text.c_str());
        return;
    }
    before = kind;
  }
}

// The sum of the named vector's elements over the sectors of the definition;
// members that do not exist are passed over without a word. A lag or date
// after the closing ')' applies to the sum.
int Csum(Chopper& r, Series& x) {
  const size_t n = Periods();
  // The sum is built up in x, so it must start from zero.
  std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  std::string stem;
  std::string text;
  if (!Next(r, '(', &text) || !Next(r, 'a', &stem) || !Next(r, ',', &text)) {
    std::printf("Syntax error in @csum(name,groupdefn)\n");
    return kFailed;
  }
  SectorSet set;
  ReadGroupDefinition(r, set);
  Series member;
  for (int k = 1; k < kSectorFlags; ++k) {
    if (!set.flags[k]) continue;
    // The operand's name is the stem with the sector number added: stem out and sector 5 give
    // out5.
    if (!readOperand(stem + std::to_string(k), member, true)) continue;
    for (size_t t = 0; t < n; ++t) x[t] = static_cast<float>(double{x[t]} + member[t]);
  }
  readSuffix(r, x);
  return 0;
}

int Dispatch(Chopper& r, Series& x, const std::string& name) {
  if (name == "csum") return Csum(r, x);
  if (name == "cum") return Cum(r, x);
  if (name == "exp") return Unary(r, x, "@exp", KeepMissing([](double v) { return std::exp(v); }));
  if (name == "log") {
    return Unary(r, x, "@log", [](float v) {
      // Zero and negative operands have no logarithm and give the missing value.
      return !isMissing(v) && v > 0 ? static_cast<float>(std::log(double{v})) : kMissingValue;
    });
  }
  if (name == "sin") {
    return Unary(r, x, "@sin", [](float v) { return static_cast<float>(std::sin(double{v})); });
  }
  if (name == "fabs")
    return Unary(r, x, "@fabs", KeepMissing([](double v) { return std::fabs(v); }));
  if (name == "sq") return Unary(r, x, "@sq", KeepMissing([](double v) { return v * v; }));
  if (name == "sqrt") {
    return Unary(r, x, "@sqrt",
                 [](float v) { return static_cast<float>(std::sqrt(v < 0 ? 0.0 : double{v})); });
  }
  if (name == "pct") return Pct(r, x);
  if (name == "pos")
    return Unary(r, x, "@pos", KeepMissing([](double v) { return v < 0 ? 0.0 : v; }));
  if (name == "pow") return Pow(r, x);
  if (name == "peak") return Peak(r, x);
  if (name == "rand") return Rand(r, x);
  if (name == "round") return Round(r, x);
  if (name == "ifpos") {
    return Unary(r, x, "@ifpos", [](float v) { return v > 0 ? 1.0f : 0.0f; });
  }
  PrintMessage(Channel::kStdout, "msgrhs", 6, name.c_str());
  return kFailed;
}

}  // namespace

int callFunction(Chopper& reader, std::vector<float>& x) {
  // Done before the dispatch because csum and rand write to x without a call to evaluate that
  // would size it. A longer x is not shortened.
  if (x.size() < Periods()) x.resize(Periods(), 0.0f);
  std::string name;
  if (reader.nextToken(&name) != 'a') {
    PrintMessage(Channel::kStdout, "msgrhs", 5);
    return kFailed;
  }
  return Dispatch(reader, x, name);
}
