/*
 * Rewrites elements of a freshly computed vector by walking the chain of fixes on its variable, so
 * each fix works on what the ones before it left. applyFixes finds the chain through the vector's
 * VAM file, selects by year and by b, and passes each fix with its value to the sector or the
 * group routine. Values of other years come from the VAM file, never from x. A group fix either
 * writes its members directly or works out a total that rdscale spreads over them. A fix that
 * fails is reported and the walk goes on; a bad index base ends it, and fixes already applied
 * stay.
 */
#include "fixes/vector_fixes.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "arrays/vector.h"
#include "base/console.h"
#include "base/failure_count.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "fixes/fix_expression.h"
#include "fixes/fix_log.h"
#include "store/declared_vars.h"
#include "store/fix_bank.h"
#include "store/fix_types.h"
#include "store/group_home.h"
#include "store/vam_file.h"

namespace {

// The magnitude below which a number counts as zero, both for an index base and for the members
// that rdscale looks at.
constexpr double kTiny = 1.0e-7;

// v is a rate in percent, compounded continuously: 2 gives exp(0.02) = 1.0202, and -2 gives
// exactly its inverse, up to rounding.
float Growth(float v) {
  return static_cast<float>(std::exp(0.01 * static_cast<double>(v)));
}

// exp(ln(E(t) / E(t-1)) + 0.01 v): the follow factor.
float Follow(float now, float before, float v) {
  // Callers test the same ratio with FollowRatioUsable first, since the logarithm needs it
  // positive. If E goes from 100 to 103 and v is 1, the factor is exp(0.02956 + 0.01), about
  // 1.0404.
  double ratio = static_cast<double>(now) / static_cast<double>(before);
  return static_cast<float>(std::exp(std::log(ratio) + 0.01 * static_cast<double>(v)));
}

// Whether the follow ratio E(t) / E(t-1) of a follow fix has a logarithm; a
// ratio that is not positive, or not a number, is said and the fix leaves the
// value, as a macro follow fix does.
bool FollowRatioUsable(const std::string& what, int16_t t, const char* text, float now,
                       float before) {
  const double ratio = static_cast<double>(now) / static_cast<double>(before);
  // Written as "greater than" so that a ratio that is not a number, such as 0 / 0, fails the test
  // and reaches the message.
  if (ratio > 1.0e-7) return true;
  CountFailureMessage();
  ConsolePrintf("Cannot apply follow %s in %d.\r\n", what.c_str(), t);
  ConsolePrintf(" Follow expression %s\n is zero, negative or not a number.\r\n",
                text != nullptr ? text : "");
  return false;
}

// One call of applyFixes: the variable, its VAM file and what is shared by
// the fixes of its chain.
struct FixCall {
  // A reference: the fixes change the caller's vector in place.
  Vector& x;
  int16_t t;
  const std::string& name;
  VamFile& vam;
  Chopper reader;
  std::vector<float> yearValues;  // the variable's vector of another year
};

// i counts from 0 but the name counts from 1, which matches the element of the vector fix that
// holds the value: index 0 is shown as "fix 1".
std::string FixName(int i, const std::string& variable, const Fix& f) {
  return "fix " + std::to_string(i + 1) + " (" + variable + " " +
         (f.isGroup ? f.groupName : std::to_string(f.sector)) + " " + std::string(1, f.type) + ")";
}

// Only counts and reports; the caller must itself return without touching x.
void Skipped(const std::string& what, const std::string& why) {
  CountFailureMessage();
  std::printf("%s is skipped: %s.\n", what.c_str(), why.c_str());
}

// Element s of the variable in `year`; false after a message when it cannot be read.
bool ElementIn(FixCall& c, int16_t s, int16_t year, const std::string& what, float* value) {
  if (c.vam.GetVecElement(c.name, s, year, value) == 0) return true;
  Skipped(what, "its value of " + std::to_string(year) + " cannot be read from " + c.vam.fileName);
  return false;
}

// The members' values of the variable in `year`, from one read of that year's
// vector.
bool MembersIn(FixCall& c, const std::vector<int16_t>& members, int16_t year,
               const std::string& what, std::vector<float>* values) {
  values->clear();
  // An empty group needs no read: it succeeds with no values, and their sum is 0.
  if (members.empty()) return true;
  std::vector<float>& whole = c.yearValues;
  bool read = c.vam.GetVecYear(c.name, year, &whole) == 0;
  for (int16_t k : members) {
    // Members count from 1 and the vector read counts from 0. The first member outside it fails
    // the whole read, so a caller that gets false must not use the values gathered so far.
    if (read && (k < 1 || static_cast<size_t>(k) > whole.size())) {
      std::printf("Element %d of %s is outside its %zu values.\n", k, c.name.c_str(), whole.size());
      read = false;
    }
    if (!read) {
      Skipped(what,
              "its value of " + std::to_string(year) + " cannot be read from " + c.vam.fileName);
      return false;
    }
    values->push_back(whole[static_cast<size_t>(k - 1)]);
  }
  return true;
}

// Adds in float although it returns a double; a double running sum would change the last digits of
// the targets built on it.
double Sum(const std::vector<float>& values) {
  float s = 0;
  for (float v : values) s += v;
  return s;
}

// Sums the members as they stand now, with the effect of earlier fixes in the chain included. Like
// Sum, it adds in float.
double MemberSum(const Vector& x, const std::vector<int16_t>& members) {
  float s = 0;
  for (int16_t k : members) s += x[k];
  return s;
}

// The base of a dynamic index fix: its value in its first year. -1 after the
// message when it is missing or near 0 (the call then ends), 0 when it cannot
// be read (the fix is skipped), 1 with *base set.
int IndexBase(FixCall& c, int i, const Fix& f, const std::string& where, float* base) {
  // The base is the fix's own value in its first year, not the variable's, and not the value v
  // that is used for the current year.
  if (VectorFixBank.fixValueIn(i, f.fromYear, base) != 0) {
    Skipped(FixName(i, c.name, f),
            "its value of " + std::to_string(f.fromYear) + " cannot be read from the vector fix");
    return 0;
  }
  if (isMissing(*base) || std::fabs(*base) < kTiny) {
    CountFailureMessage();
    ConsolePrintf("Error applying dynamic index fix on %s in %d: Base value of fix is zero!\r\n",
                  where.c_str(), c.t);
    return -1;
  }
  return 1;
}

// before and after are one element for a sector fix and the members' sum for a group fix. Does
// nothing while the log is closed.
void LogFix(FixCall& c, int i, const Fix& f, double before, double after, bool hasFactor,
            double factor) {
  if (!FixLogOpen()) return;
  FixLogLine l;
  l.year = c.t;
  l.fix = i + 1;
  l.variable = c.name;
  l.target = f.isGroup ? f.groupName : std::to_string(f.sector);
  l.type = f.type;
  l.before = before;
  l.after = after;
  l.hasFactor = hasFactor;
  l.factor = factor;
  WriteFixLog(l);
}

// Applies sector fix i; -1 when a dynamic index base ends the call, else 0.
int ApplySectorFix(FixCall& c, int i, const Fix& f, float v) {
  const int16_t s = f.sector;
  const std::string what = FixName(i, c.name, f);
  if (s < 1 || s > c.x.count) {
    Skipped(what, "sector " + std::to_string(s) + " is outside " + c.name + "'s sectors 1 to " +
                      std::to_string(c.x.count));
    return 0;
  }
  // xs refers to the element itself, so assigning it changes x; before keeps a copy for the log.
  float& xs = c.x[s];
  const float before = xs;
  float value = 0;
  float now = 0, last = 0;
  switch (f.type) {
    case 'm':
      xs = static_cast<float>(static_cast<double>(v) * xs);
      break;
    case 'c':
      xs = v + xs;
      break;
    case 'n': {
      // In its first year the fix changes nothing. Later, with B = 100, v = 110 and x(F)[s] = 50,
      // the sector becomes 110 * 50 / 100 = 55.
      if (f.fromYear >= c.t) return 0;
      float base = 0;
      int ok = IndexBase(c, i, f, c.name + std::to_string(s), &base);
      if (ok < 0) return -1;
      // The base is checked before v, so a bad base ends the call even in a year where v is
      // missing.
      if (ok == 0 || isMissing(v)) return 0;
      if (!ElementIn(c, s, f.fromYear, what, &value)) return 0;
      xs = static_cast<float>(static_cast<double>(v) * value / base);
      break;
    }
    case 'w':
    case 't':
      // The lag is read from the VAM file, so the value the model has just computed for the sector
      // is replaced, not scaled.
      if (!ElementIn(c, s, static_cast<int16_t>(c.t - 1), what, &value)) return 0;
      xs = static_cast<float>(static_cast<double>(value) * Growth(v));
      break;
    case 'e':
      if (!EvaluateFixText(c.reader, VectorFixBank.fixText(i), static_cast<int16_t>(i), -1,
                           what.c_str(), &now, &last))
        return 0;
      xs = now;
      break;
    case 'f':
      if (!EvaluateFixText(c.reader, VectorFixBank.fixText(i), static_cast<int16_t>(i), -1,
                           what.c_str(), &now, &last))
        return 0;
      if (!ElementIn(c, s, static_cast<int16_t>(c.t - 1), what, &value)) return 0;
      // Must come before Follow, which takes the logarithm of the same ratio.
      if (!FollowRatioUsable(what, c.t, VectorFixBank.fixText(i), now, last)) return 0;
      xs = static_cast<float>(static_cast<double>(value) * Follow(now, last, v));
      break;
    case 'h':
      if (!EvaluateFixText(c.reader, VectorFixBank.fixText(i), static_cast<int16_t>(i), -1,
                           what.c_str(), &now, &last))
        return 0;
      // A missing expression is passed on as missing; multiplied by v, the marker would turn into
      // an ordinary looking number.
      xs = isMissing(now) ? kMissingValue : static_cast<float>(static_cast<double>(v) * now);
      break;
    default:
      xs = v;
  }
  // Reached only when the fix was applied: the returns above leave no line in the log.
  LogFix(c, i, f, before, xs, false, 0);
  return 0;
}

// The members of a group fix, checked against the vector; false (reported)
// when the fix cannot be applied.
bool GroupMembers(FixCall& c, int i, const Fix& f, std::vector<int16_t>* members) {
  members->clear();
  // "all" is built from the vector's own size and needs no group definition.
  if (f.groupName == "all") {
    for (int16_t k = 1; k <= c.x.count; ++k) members->push_back(k);
    return true;
  }
  const std::string what = FixName(i, c.name, f);
  // The stored index is trusted only if the definition at that place still carries the fix's group
  // name.
  if (f.group < 0 || f.group >= GroupDefinitions.loaded ||
      GroupDefinitions.defns[static_cast<size_t>(f.group)].name != f.groupName) {
    Skipped(what, "the group " + f.groupName + " is not defined in groups.bin");
    return false;
  }
  const GroupDefn& g = GroupDefinitions.defns[static_cast<size_t>(f.group)];
  // One member out of range refuses the whole group, before any element is written, so a group is
  // not fixed in part.
  for (int16_t k : g.members) {
    if (k < 1 || k > c.x.count) {
      Skipped(what, "the group " + g.name + " holds sector " + std::to_string(k) + ", outside " +
                        c.name + "'s sectors 1 to " + std::to_string(c.x.count));
      return false;
    }
  }
  *members = g.members;
  return true;
}

// Applies group fix i; -1 when a dynamic index base ends the call, else 0.
int ApplyGroupFix(FixCall& c, int i, const Fix& f, float v) {
  std::vector<int16_t> members;
  if (!GroupMembers(c, i, f, &members)) return 0;
  const std::string what = FixName(i, c.name, f);
  const bool each = FixBank::hasOption(f, 's');
  // Taken before any member changes: it is the log's starting value and the sum to which a type c
  // fix adds v.
  const double before = MemberSum(c.x, members);
  std::vector<float> lagged;
  float now = 0, last = 0;
  bool spread = true;  // the fix sets the group's total with rdscale
  float target = 0;
  auto evaluate = [&]() {
    return EvaluateFixText(c.reader, VectorFixBank.fixText(i), static_cast<int16_t>(i), -1,
                           what.c_str(), &now, &last);
  };
  auto base = [&](float* b) { return IndexBase(c, i, f, c.name + " " + f.groupName, b); };
  const char type = f.type;
  if (type == 'm') {
    // Each member is multiplied whatever its sign, whereas rdscale would divide the negative ones.
    for (int16_t k : members) c.x[k] = static_cast<float>(static_cast<double>(v) * c.x[k]);
    spread = false;
  } else if (type == 'c') {
    target = static_cast<float>(before + v);
  } else if (type == 'e') {
    if (!evaluate()) return 0;
    target = now;
  } else if (type == 'h') {
    if (!evaluate()) return 0;
    target = static_cast<float>(static_cast<double>(v) * now);
  } else if (each && GroupEachRule(type) == 'g') {
    // Each member grows from its own lag, so the proportions of last year replace those just
    // computed. This test stands ahead of the one for w and t, which set only the total.
    if (!MembersIn(c, members, static_cast<int16_t>(c.t - 1), what, &lagged)) return 0;
    for (size_t k = 0; k < members.size(); ++k)
      c.x[members[k]] = static_cast<float>(static_cast<double>(Growth(v)) * lagged[k]);
    spread = false;
  } else if (type == 'n' || (each && GroupEachRule(type) == 'i')) {
    if (f.fromYear >= c.t) return 0;
    float b = 0;
    int ok = base(&b);
    if (ok < 0) return -1;
    if (ok == 0 || isMissing(v)) return 0;
    if (!MembersIn(c, members, f.fromYear, what, &lagged)) return 0;
    // With v = 110, B = 100 and members of 20 and 30 in year F, option s gives 22 and 33. Without
    // it only the total of 55 is set, and the members keep their current proportions, signs
    // permitting.
    if (each) {
      for (size_t k = 0; k < members.size(); ++k)
        c.x[members[k]] = static_cast<float>(static_cast<double>(v) * lagged[k] / b);
      spread = false;
    } else {
      target = static_cast<float>(static_cast<double>(v) * Sum(lagged) / b);
    }
  } else if (type == 'w' || type == 't') {
    if (!MembersIn(c, members, static_cast<int16_t>(c.t - 1), what, &lagged)) return 0;
    target = static_cast<float>(static_cast<double>(Growth(v)) * Sum(lagged));
  } else if (type == 'f') {
    if (!evaluate()) return 0;
    if (!MembersIn(c, members, static_cast<int16_t>(c.t - 1), what, &lagged)) return 0;
    if (!FollowRatioUsable(what, c.t, VectorFixBank.fixText(i), now, last)) return 0;
    float factor = Follow(now, last, v);
    if (each) {
      for (size_t k = 0; k < members.size(); ++k)
        c.x[members[k]] = static_cast<float>(static_cast<double>(factor) * lagged[k]);
      spread = false;
    } else {
      target = static_cast<float>(static_cast<double>(factor) * Sum(lagged));
    }
  } else if (each) {
    return 0;  // a level with option s: nothing
  } else {
    target = v;
  }
  // Has to run before the MemberSum in the next statement, which logs the sum actually reached.
  // Where the members are already written, no scaling follows.
  float factor = spread ? rdscale(c.x, members, target) : 0.0f;
  LogFix(c, i, f, before, MemberSum(c.x, members), spread, factor);
  return 0;
}

}  // namespace

// With P the sum of the positive members and N that of the others, r must satisfy r P + N / r = T,
// that is r r P - T r - N = 0; the root that is not negative is taken. Members 6, 4 and -2 with T
// = 19 give P = 10, N = -2, the square root of 361 + 80 = 21 and r = 40 / 20 = 2, so they become
// 12, 8 and -1.
float rdscale(Vector& x, const std::vector<int16_t>& members, float T) {
  float P = 0, N = 0;
  bool Z = true;
  for (int16_t k : members) {
    float v = x[k];
    if (v > 0) {
      P += v;
    } else {
      N += v;
    }
    if (std::fabs(v) >= kTiny) Z = false;
  }
  // Members that are all about 0 have no proportions by which to spread a total, so they stay as
  // they are.
  if (Z && std::fabs(T) > 1.0e-6) return 0.0f;
  // Here r would come out as 0 and wipe out every member; they are left unchanged instead.
  if (T == 0 && P > 0 && N == 0) return 0.0f;
  float r = 0;
  if (P > 0) {
    // N is never positive, so neither term lowers d and the root is real.
    double d = static_cast<double>(T) * T - 4.0 * static_cast<double>(P) * N;
    r = static_cast<float>((T + static_cast<double>(safesqrt(static_cast<float>(d)))) / (2.0 * P));
  } else if (std::fabs(T) >= 1.0e-6) {
    r = static_cast<float>(static_cast<double>(N) / T);
  }
  for (int16_t k : members) {
    float& v = x[k];
    if (v > 0) {
      v = static_cast<float>(static_cast<double>(r) * v);
    } else {
      // An r of about 0 cannot divide; the member is set to 0.
      v = std::fabs(r) > 1.0e-6 ? static_cast<float>(static_cast<double>(v) / r) : 0.0f;
    }
  }
  return r;
}

int applyFixes(Vector& x, int16_t t, int16_t b) {
  if (UseData == 'y' && x.lastDataYear >= t) return -1;
  if (FinalPass == 'y') return -1;
  if (VectorFixBank.status != 1) return -2;
  if (fixVectorNumber < 0) {
    std::printf("If you are going to use fixes, you need to declare a vector\n");
    std::printf(" called fix in the VAM.CFG file, and a vector named fix must\n");
    std::printf(" be declared in MODEL!\n");
    return -2;
  }
  // Both numbers index matids below, so both are checked against its count first.
  if (x.seq < 0 || x.seq >= matcount || fixVectorNumber >= matcount) return -1;
  const matid& record = matids[x.seq];
  VamFile* vam = static_cast<VamFile*>(record.bank);
  if (vam == nullptr) return -1;
  const std::string name = record.name;
  const int16_t head = VectorFixBank.head(vam->find(name));
  if (head < 0) return -1;
  const matid& fixRecord = matids[fixVectorNumber];

  FixCall c{x, t, name, *vam, Chopper(), {}};
  // next links the fixes of one variable by their index in the bank, and a negative index ends the
  // chain.
  for (int i = head; i >= 0; i = VectorFixBank.fixes[static_cast<size_t>(i)].next) {
    const Fix& f = VectorFixBank.fixes[static_cast<size_t>(i)];
    if (t < f.fromYear || t > f.toYear) continue;
    // With b = 3 only sector fixes on sector 3 pass, with b = -1 only group fixes, and with b = 0
    // both kinds.
    if (f.isGroup == 0 && (b == -1 || (b > 0 && b != f.sector))) continue;
    if (f.isGroup != 0 && b > 0) continue;
    // Fix i reads element i from 0, so the vector fix needs at least i + 1 elements.
    if (fixRecord.values == nullptr || i >= fixRecord.size) {
      Skipped(FixName(i, name, f), "the vector fix has " + std::to_string(fixRecord.size) +
                                       " elements, none for this fix; make fix longer");
      continue;
    }
    const float v = fixRecord.values[i];
    int r = f.isGroup == 0 ? ApplySectorFix(c, i, f, v) : ApplyGroupFix(c, i, f, v);
    if (r < 0) return -1;
  }
  return -1;  // whatever was applied: the model does not read the status
}
