#include "expr/evaluator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/failure_count.h"
#include "base/names.h"
#include "base/pauses.h"
#include "base/support.h"
#include "expr/chopper.h"
#include "expr/expr_messages.h"
#include "expr/functions.h"
#include "store/declared_vars.h"
#include "store/mac_fix_bank.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"
#include "store/vesk_date.h"

int16_t vectorFixIndex = -1;
int16_t macroFixIndex = -1;

int16_t SeriesLength() {
  return periodCount > 0 ? periodCount : 1;
}

namespace {

using Series = std::vector<float>;

// Position 0 of every series: the macro bank's start date, or without a
// macro bank the year N - 1 years before the year being solved.
VeskDate EvaluationStart() {
  if (BankStartDate.frequency != 0) return BankStartDate;
  int year = currentYear - SeriesLength() + 1;
  return VeskDate(year < 1900 ? 1900 : year, 1, 1);
}

void Fill(Series& x, size_t n, float v) {
  if (x.size() < n) x.resize(n);
  std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), v);
}

// --- Element rules -------------------------------------------------------

void Multiply(Series& t, const Series& x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (isMissing(t[i])) continue;
    t[i] = isMissing(x[i]) ? kMissingValue : static_cast<float>(double{t[i]} * x[i]);
  }
}

// A zero divisor leaves the dividend as it is.
void Divide(Series& t, const Series& x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (isMissing(t[i])) continue;
    if (isMissing(x[i])) {
      t[i] = kMissingValue;
    } else if (x[i] != 0.0f) {
      t[i] = static_cast<float>(double{t[i]} / x[i]);
    }
  }
}

void AddOrSubtract(Series& s, const Series& t, size_t n, bool subtract) {
  for (size_t i = 0; i < n; ++i) {
    if (isMissing(t[i])) {
      s[i] = kMissingValue;
    } else if (!isMissing(s[i])) {
      s[i] = static_cast<float>(subtract ? double{s[i]} - t[i] : double{s[i]} + t[i]);
    }
  }
}

// --- Operand lookup ------------------------------------------------------

// Copies `from` into the first n places of `x`, the missing value past its end.
void CopySeries(Series& x, const std::vector<float>& from, size_t n) {
  Fill(x, n, kMissingValue);
  for (size_t i = 0; i < n && i < from.size(); ++i) x[i] = from[i];
}

const Tseries* BoundMacroSeries(const std::string& name) {
  for (const Tseries* s : SeriesTable) {
    if (s != nullptr && !s->name.empty() && s->name == name) return s;
  }
  return nullptr;
}

// Whether the VAM file's directory holds `text` (a vector element or a matrix
// cell inside its entry), asked without reading.
bool VamHolds(VamFile& vam, const std::string& text) {
  std::string name;
  int16_t first = -1;
  int16_t number = SplitNameNumbers(text.c_str(), &name, &first);
  int e = number > 0 && vam.isOpen() ? vam.find(name) : -1;
  if (e < 0) return false;
  bool matrix = vam.cols[e] > 1 || vam.types[e] == 'p';
  if (!matrix) return number <= vam.sizes[e];
  return first > 0 && (vam.types[e] == 'p' || (first <= vam.rows[e] && number <= vam.cols[e]));
}

bool CompanionHolds(VamFile& vam, const std::string& text) {
  return vam.companionOpen && vam.companion && vam.companion->find(text) >= 0;
}

// Reads a VAM series, or one of the VAM file's companion bank, and aligns it
// from the start of the store it came from. A quiet read of a name neither
// holds prints nothing.
bool ReadVamSeries(const std::string& name, Series& x, bool quiet) {
  VamFile& vam = vamFiles[0];
  const bool inVam = VamHolds(vam, name);
  if (quiet && !inVam && !CompanionHolds(vam, name)) return false;
  std::vector<float> values;
  if (vam.readSeries(name, values, -1) < 0) return false;
  x = std::move(values);
  if (inVam || !vam.companion) {
    alignSeries(x, vam.baseYear, vam.firstPeriod);
  } else {
    alignSeries(x, vam.companion->baseYear, vam.companion->firstPeriod);
  }
  return true;
}

const matid* DeclaredVariable(const std::string& stem) {
  for (int k = 0; k < matcount && k < kDirectorySize; ++k) {
    if (stem == matids[k].name) return &matids[k];
  }
  return nullptr;
}

// The year being solved takes the model's own value of a declared vector's
// element, which the VAM file does not hold yet.
void TakeCurrentValue(const std::string& name, Series& x) {
  std::string stem;
  int16_t element = SplitNameNumber(name.c_str(), &stem);
  const matid* rec = DeclaredVariable(stem);
  if (rec == nullptr) return;
  if (element < 1 || element > rec->size) {
    ConsolePrintf("Error: Bad sector number: %s in equation fix\n\r", name.c_str());
    PauseOrSave();
    return;
  }
  if (rec->loaded != 'y' || rec->values == nullptr || (rec->type != 'v' && rec->type != 'l')) {
    ConsolePrintf("Error: Matrix or Vector: %s is not loaded in equation fix\r\n", stem.c_str());
    ConsolePrintf("  Make sure to declare this in your model if you want to use it.\n\r");
    PauseOrSave();
    return;
  }
  x[static_cast<size_t>(SeriesLength()) - 1] = rec->values[element - 1];
}

// fixval: the values of the fix being evaluated. 1 found, 0 not found in its
// bank (the lookup goes on under the name), -1 no fix is being evaluated.
int ReadFixval(Series& x) {
  if (macroFixIndex >= 0) {
    std::vector<float> values;
    if (MacroFixBank.fixval(macroFixIndex, values) >= 0) {
      x = std::move(values);
      alignSeries(x, MacroFixBank.baseYear, MacroFixBank.firstPeriod);
      return 1;
    }
  } else if (vectorFixIndex >= 0) {
    if (ReadVamSeries("fix" + std::to_string(vectorFixIndex + 1), x, false)) return 1;
  } else {
    CountFailureMessage();
    ConsolePrintf("Error using fixval.  No fix!\n\r");
    return -1;
  }
  return 0;
}

// --- Suffixes ------------------------------------------------------------

// A lag's digits up to the first non-digit, at most 32767.
int16_t LagOf(const std::string& text) {
  return static_cast<int16_t>(std::min(TextToInt(text.c_str()), int{INT16_MAX}));
}

void Lag(Series& x, size_t n, size_t lag) {
  if (lag == 0) return;
  for (size_t i = n; i-- > lag;) x[i] = x[i - lag];
  for (size_t i = 0; i < lag && i < n; ++i) x[i] = kMissingValue;
}

// Every position takes the value at the date; a date before the evaluation
// start or after the year being solved has none, and the series becomes missing.
void AtDate(Series& x, size_t n, const std::string& text) {
  VeskDate date(text.c_str());
  int k = periodsSince(date, EvaluationStart());
  float v = k >= 0 && static_cast<size_t>(k) < n ? x[static_cast<size_t>(k)] : kMissingValue;
  Fill(x, n, v);
}

// --- The expression ------------------------------------------------------

bool IsOperator(int kind) {
  return kind == '+' || kind == '-' || kind == '*' || kind == '/';
}

bool EndsExpression(int kind) {
  return kind == ')' || kind == ',' || kind == ';' || kind == '=' || kind == 'e';
}

// The sum S, the current term T and the pending operators. The additive
// operator is the bottom of the operator stack, the multiplicative one its
// top; neither can be pushed twice, so the stack never grows past two.
struct Evaluation {
  Series& sum;
  Series term;
  Series operand;
  size_t n;
  char sumOp = '+';
  char termOp = 0;

  void combineTerm() {
    if (termOp == '*') {
      Multiply(term, operand, n);
    } else if (termOp == '/') {
      Divide(term, operand, n);
    } else {
      std::copy(operand.begin(), operand.begin() + static_cast<std::ptrdiff_t>(n), term.begin());
    }
    termOp = 0;
  }

  // Folds the term into the sum and starts an empty one. A '*' or '/' still
  // pending had no operand (an unknown name passed over) and is dropped.
  void combineSum() {
    termOp = 0;
    AddOrSubtract(sum, term, n, sumOp == '-');
    sumOp = '+';
    Fill(term, n, 0.0f);
  }
};

// The key prompt after an unknown name: true for Escape.
bool EscapeAtPrompt() {
  ConsolePrintf("\r\nTap a key to continue.  ESC to exit.");
  Console& console = TheConsole();
  int key = console.ReadKey();
  if (key == 0) console.ReadKey();
  return key == 27;
}

}  // namespace

void alignSeries(std::vector<float>& x, int year, int period) {
  const size_t n = static_cast<size_t>(SeriesLength());
  VeskDate start = EvaluationStart();
  const long k = (static_cast<long>(start.year) - year) + (1 - period);
  if (k == 0) {
    x.resize(n, kMissingValue);
    return;
  }
  std::vector<float> from = std::move(x);
  x.assign(n, kMissingValue);
  for (size_t i = 0; i < n; ++i) {
    long j = static_cast<long>(i) + k;
    if (j >= 0 && static_cast<size_t>(j) < from.size()) x[i] = from[static_cast<size_t>(j)];
  }
}

bool readOperand(const std::string& name, std::vector<float>& x, bool quiet) {
  const size_t n = static_cast<size_t>(SeriesLength());
  Fill(x, n, 0.0f);
  if (name == "fixval") {
    int got = ReadFixval(x);
    if (got > 0) return true;
    if (got < 0) {
      Fill(x, n, kMissingValue);
      return false;
    }
  }
  if (const Tseries* s = BoundMacroSeries(name)) {
    CopySeries(x, s->values, n);
    return true;
  }
  if (ReadVamSeries(name, x, quiet)) {
    if (name != "fixval") TakeCurrentValue(name, x);
    return true;
  }
  if (!quiet) {
    CountFailureMessage();
    ConsolePrintf("%s can't be found.\n\r", name.c_str());
  }
  Fill(x, n, kMissingValue);
  return false;
}

void readSuffix(Chopper& reader, std::vector<float>& x) {
  const size_t n = static_cast<size_t>(SeriesLength());
  std::string text;
  int kind = reader.nextToken(&text);
  if (kind == '[') {
    if (reader.nextToken(&text) != 'n') {
      PrintMessage(Channel::kConsole, "msgvesk", 13);
      return;
    }
    Lag(x, n, static_cast<size_t>(LagOf(text)));
    if (reader.nextToken(&text) != ']') PrintMessage(Channel::kConsole, "msgvesk", 8);
    return;
  }
  if (kind == '{') {
    if (reader.nextToken(&text) != 'n') {
      PrintMessage(Channel::kStdout, "msgvesk", 9);
      return;
    }
    AtDate(x, n, text);
    if (reader.nextToken(&text) != '}') PrintMessage(Channel::kStdout, "msgvesk", 10);
    return;
  }
  reader.ungetToken();
}

namespace {

// Parentheses and function calls nest through evaluate; deeper than this the
// expression is refused rather than the stack run out.
constexpr int kMaxDepth = 100;
int g_depth = 0;

struct DepthGuard {
  DepthGuard() { ++g_depth; }
  ~DepthGuard() { --g_depth; }
};

}  // namespace

int16_t evaluate(Chopper& reader, std::vector<float>& result) {
  DepthGuard guard;
  const size_t n = static_cast<size_t>(SeriesLength());
  Fill(result, n, 0.0f);
  if (g_depth > kMaxDepth) {
    PrintMessage(Channel::kStdout, "msgrhs", 20);
    return kEndError;
  }
  Evaluation ev{result, Series(n, 0.0f), Series(n, 0.0f), n};
  std::string text;
  int prev = 0;
  bool started = false;
  for (;;) {
    int kind = reader.nextToken(&text);
    if (kind == 'f' && (!started || IsOperator(prev))) {
      prev = kind;
      continue;
    }
    if (kind == 'f' || EndsExpression(kind)) {
      ev.combineSum();
      return static_cast<int16_t>(kind);
    }
    started = true;
    switch (kind) {
      case 'n':
        Fill(ev.operand, n, static_cast<float>(std::strtod(text.c_str(), nullptr)));
        ev.combineTerm();
        break;
      case 'a':
        if (readOperand(text, ev.operand, false)) {
          readSuffix(reader, ev.operand);
          ev.combineTerm();
        } else if (EscapeAtPrompt()) {
          reader.skipStatement();
          return kEndEscape;
        }
        break;
      case '(': {
        int16_t end = evaluate(reader, ev.operand);
        if (end == kEndEscape) return kEndEscape;
        if (end != ')') {
          PrintMessage(Channel::kStdout, "msgrhs", 0);
          reader.skipStatement();
          ev.combineSum();
          return kEndError;
        }
        ev.combineTerm();
        break;
      }
      case '@': {
        int failed = callFunction(reader, ev.operand);
        if (failed == kEndEscape) return kEndEscape;
        if (failed != 0) {
          ev.combineSum();
          return kEndError;
        }
        ev.combineTerm();
        break;
      }
      case '*':
      case '/':
      case '+':
      case '-':
        if (IsOperator(prev)) {
          PrintMessage(Channel::kStdout, "msgrhs", 2);
          return kEndError;
        }
        if (kind == '*' || kind == '/') {
          ev.termOp = static_cast<char>(kind);
        } else {
          ev.combineSum();
          ev.sumOp = static_cast<char>(kind);
        }
        break;
      default:
        PrintMessage(Channel::kStdout, "msgrhs", 1);
        return kEndError;
    }
    prev = kind;
  }
}
