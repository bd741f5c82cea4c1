/*
 * Loads the macro fixes that belong to series of the macro bank and applies them to equation
 * results. Outside the final pass, setFromEquation adds the stored rho residual to the result,
 * turns it into a level and hands that to apply, where each matching fix works on the value left
 * by the one before. In the final pass it leaves the series alone and stores rho times the
 * residual in the 'r' fix for later calls to add.
 */
#include "fixes/macro_fixes.h"

#include <cmath>
#include <cstdio>

#include "base/console.h"
#include "base/failure_count.h"
#include "base/pauses.h"
#include "base/run_settings.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "fixes/fix_expression.h"
#include "fixes/fix_log.h"
#include "store/declared_vars.h"
#include "store/fix_types.h"
#include "store/mac_fix_bank.h"
#include "store/tseries.h"
#include "store/vesk_bank.h"

namespace {

// Values smaller than this count as zero where they would be divided by or have their logarithm
// taken.
constexpr double kTiny = 1.0e-7;

Tseries* Bound(int16_t series) {
  if (series < 0 || static_cast<size_t>(series) >= SeriesTable.size()) return nullptr;
  return SeriesTable[static_cast<size_t>(series)];
}

void LogMacroFix(const MacroFix& f, double before, double after) {
  if (!FixLogOpen()) return;
  FixLogLine l;
  l.year = currentYear;
  l.kind = "macro";
  l.fix = f.bankIndex + 1;
  l.variable = f.name;
  l.type = f.type;
  l.before = before;
  l.after = after;
  WriteFixLog(l);
}

}  // namespace

void MacroFixHome::load(const MacFixBank& bank, const VeskBank& macroBank) {
  items.clear();
  count = 0;
  seriesCount = static_cast<int16_t>(macroBank.count);
  for (int k = 0; k < bank.count; ++k) {
    std::string full;
    if (bank.fixName(k, &full) != 0) continue;
    // Fix names have the form series:type, so gdp:r is a fix of type 'r' on gdp. Names without a
    // colon, or whose series is not in the bank, are left out.
    size_t colon = full.find(':');
    if (colon == std::string::npos) continue;
    std::string series = full.substr(0, colon);
    int found = macroBank.find(series);
    if (found < 0) continue;
    MacroFix f;
    f.name = series;
    // Since entries can be left out, the position in items may differ from the position in the
    // bank; later reads from the bank need this one.
    f.bankIndex = static_cast<int16_t>(k);
    f.series = static_cast<int16_t>(found);
    f.type = colon + 1 < full.size() ? full[colon + 1] : 0;
    if (f.type == 'r') bank.readRho(k, &f.rho, &f.rs);
    items.push_back(std::move(f));
  }
  count = static_cast<int16_t>(items.size());
}

int MacroFixHome::findRho(int16_t series, float* rho, int16_t* rs, float* residual) const {
  for (size_t j = 0; j < items.size(); ++j) {
    const MacroFix& f = items[j];
    // The first 'r' fix of the series wins. When there is none, the outputs are not touched, so
    // the caller must have set them.
    if (f.series != series || f.type != 'r') continue;
    *rho = f.rho;
    *rs = f.rs;
    *residual = f.residual;
    return static_cast<int>(j);
  }
  return -1;
}

void MacroFixHome::setResidual(int j, float value) {
  if (j >= 0 && static_cast<size_t>(j) < items.size())
    items[static_cast<size_t>(j)].residual = value;
}

int MacroFixHome::apply(int16_t series, float* x) {
  Tseries* a = Bound(series);
  if (a == nullptr) return 0;
  const int16_t t = currentYear;
  Chopper reader;
  for (MacroFix& f : items) {
    if (f.series != series) continue;
    // A value that cannot be read counts as missing, which for most types means no effect this
    // year.
    if (MacroFixBank.fixValueIn(f.bankIndex, t, &f.value) != 0) f.value = kMissingValue;
    const float v = f.value;
    const int16_t F = MacroFixBank.startYear(f.bankIndex);
    const bool missing = isMissing(v) != 0;
    const float before = *x;
    std::string what = "macro fix " + std::to_string(f.bankIndex + 1) + " (" + f.name + ":" +
                       std::string(1, f.type) + ")";
    float now = 0, last = 0;
    // The run passes over a letter that is no macro fix type (store/fix_types.h).
    if (!IsMacroFixType(f.type)) continue;
    // A case that ends with break goes on to the log test below; one that ends with continue skips
    // the log as well.
    switch (f.type) {
      case 'c':
        if (!missing) *x = *x + v;
        break;
      case 'm':
        if (!missing) *x = static_cast<float>(static_cast<double>(v) * *x);
        break;
      case 'g':
      case 'i':
      case 'o':
      case 's':
        if (!missing) *x = v;
        break;
      // Puts back the value the series already holds for this year, whatever the equation gave,
      // and so needs no fix value.
      case 'k':
        *x = a->at(t);
        break;
      case 'e':
        // Here the fix value only says whether the fix is active this year; the number itself
        // comes from the expression.
        if (missing) break;
        if (!EvaluateFixText(reader, MacroFixBank.fixText(f.bankIndex), -1, f.bankIndex,
                             what.c_str(), &now, &last))
          continue;
        *x = now;
        break;
      case 'h':
        if (missing) break;
        if (!EvaluateFixText(reader, MacroFixBank.fixText(f.bankIndex), -1, f.bankIndex,
                             what.c_str(), &now, &last))
          continue;
        *x = isMissing(now) ? kMissingValue : static_cast<float>(static_cast<double>(v) * now);
        break;
      case 'f': {
        const float lagged = a->at(t - 1);
        // Growth needs a usable level from the year before. Without one, the remaining fixes are
        // not tried and x keeps what the earlier ones made of it.
        if (isMissing(lagged) || std::fabs(lagged) < kTiny) {
          CountFailureMessage();
          ConsolePrintf("Cannot apply follow fix to %s in %d.\r\n", f.name.c_str(), t);
          ConsolePrintf("  Lagged value of variable is zero or missing.\r\n");
          return -1;
        }
        if (missing) break;
        const char* text = MacroFixBank.fixText(f.bankIndex);
        if (!EvaluateFixText(reader, text, -1, f.bankIndex, what.c_str(), &now, &last)) continue;
        // The series grows like the expression, plus v percent. If the expression goes from 200 to
        // 206 and v is 1, a lagged 100 becomes 100 * 1.03 * exp(0.01), about 104.04.
        float ratio = static_cast<float>(static_cast<double>(now) / last);
        // The negated test also turns away a NaN ratio.
        if (!(ratio > kTiny)) {
          // A ratio that is not positive has no logarithm: the fix leaves x.
          CountFailureMessage();
          ConsolePrintf("Cannot apply follow fix to %s in %d.\r\n", f.name.c_str(), t);
          ConsolePrintf(" Follow expression %s\n is zero or negative.\r\n", text);
          continue;
        }
        *x = static_cast<float>(lagged * std::exp(std::log(static_cast<double>(ratio)) +
                                                  0.01 * static_cast<double>(v)));
        break;
      }
      case 'n': {
        // The fix's start year is the base of the index, so the fix only acts in later years.
        if (t <= F) break;
        float base = 0;
        if (MacroFixBank.fixValueIn(f.bankIndex, F, &base) != 0) base = kMissingValue;
        if (isMissing(base) || std::fabs(base) < kTiny) {
          CountFailureMessage();
          ConsolePrintf(
              "Error applying dynamic index fix on %s in %d: Base value of fix is zero!\r\n",
              f.name.c_str(), t);
          return -1;
        }
        // Scales the series' own base-year level by the movement of the index: a level of 500, a
        // base value of 1.0 and 1.2 now give 600.
        if (!missing) *x = static_cast<float>(static_cast<double>(v) * a->at(F) / base);
        break;
      }
      case 't':
      case 'w':
        // From the start year on, the series grows v percent over the year before, compounded
        // continuously: 200 with v = 5 becomes 200 * exp(0.05), about 210.25.
        if (t < F) break;
        *x = static_cast<float>(a->at(t - 1) * std::exp(0.01 * static_cast<double>(v)));
        break;
      default:
        continue;  // 'r' acts through setFromEquation
    }
    // Repeats the conditions of the cases above, so a fix that did not act gets no log line. A
    // condition changed there must be changed here too.
    bool acted = !missing;
    if (f.type == 'k') acted = true;
    if (f.type == 't' || f.type == 'w') acted = t >= F;
    if (f.type == 'n') acted = acted && t > F;
    if (acted) LogMacroFix(f, before, *x);
  }
  return 0;
}

namespace {

// x delivered in the form of equation `type` as a level; false for an unknown type.
bool Level(int16_t type, float x, float lagged, float* level) {
  // With a lagged value of 200, a level of 206 is delivered as 206 in form 1, its logarithm in
  // form 2, the difference 6 in form 3 and 3 percent in form 4; form 5 takes a difference of
  // logarithms, about 0.0296.
  switch (type) {
    case 1:
      *level = x;
      return true;
    case 2:
      *level = static_cast<float>(std::exp(static_cast<double>(x)));
      return true;
    case 3:
      *level = lagged + x;
      return true;
    case 4:
      *level = static_cast<float>(lagged + 0.01 * x * lagged);
      return true;
    case 5:
      *level = static_cast<float>(std::exp(std::log(static_cast<double>(lagged)) + x));
      return true;
    default:
      return false;
  }
}

// The equation's residual in the form of `type`: the series' own value u
// against x; false for an unknown type.
bool Residual(int16_t type, float x, float u, float lagged, float* residual) {
  double r = 0;
  // Each form undoes the one in Level, so x plus the residual leads back to u. In form 4, with u =
  // 210, lagged 200 and x = 3, the residual is 5 - 3 = 2, and 3 + 2 = 5 percent gives 210 again.
  switch (type) {
    case 1:
      r = static_cast<double>(u) - x;
      break;
    case 2:
      r = std::log(static_cast<double>(u)) - x;
      break;
    case 3:
      r = static_cast<double>(u) - lagged - x;
      break;
    case 4:
      r = (static_cast<double>(u) - lagged) / lagged * 100.0 - x;
      break;
    case 5:
      r = std::log(static_cast<double>(u)) - std::log(static_cast<double>(lagged)) - x;
      break;
    default:
      return false;
  }
  *residual = static_cast<float>(r);
  return true;
}

}  // namespace

void setFromEquation(Tseries& a, float x, int16_t type) {
  const int16_t t = currentYear;
  if (MacroFixesOn == 0) {
    // With fixes off, values up to and including ForecastYear stay as they are.
    if (t > ForecastYear) a.at(t) = x;
    return;
  }
  float rho = 0, residual = 0;
  int16_t rs = 0;
  int j = MacroFixes.findRho(a.index, &rho, &rs, &residual);
  if (FinalPass == 'y') {
    if (j < 0 || rho == 0 || rs > t) return;
    // Past the fix's start year the residual is no longer measured but only shrinks by rho. With
    // rho 0.5, a measured 8 is stored as 4, and a year later as 2. Tiny remainders are set to
    // zero.
    if (rs < t && t > FirstYear) {
      if (residual > -1.0e-6f && residual < 1.0e-6f) residual = 0;
    } else if (!Residual(type, x, a.at(t), a.at(t - 1), &residual)) {
      std::printf("Illegal type of equation");
      PauseOrQuit();
    }
    MacroFixes.setResidual(j, rho * residual);
    return;
  }
  if (j < 0) {
    rs = 0;
    rho = 0;
    residual = 0;
  }
  // Up to and including the start year of the rho fix, the series keeps its own values and no
  // other fix is applied.
  if (rs >= t) return;
  // Added before the conversion because the residual is in the equation's own form, such as
  // percent or a logarithm, and not a level.
  x += residual;
  float level = x;
  if (!Level(type, x, a.at(t - 1), &level)) {
    ConsolePrintf("Illegal type of equation.\r\n");
    PauseOrQuit();
    level = x;
  }
  x = level;
  MacroFixes.apply(a.index, &x);
  // If the fixes leave a missing value, the equation's level is stored instead.
  a.at(t) = isMissing(x) ? level : x;
}
