#include "model/model_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/fixed_text.h"
#include "base/interrupts.h"
#include "base/missing_value.h"
#include "base/pauses.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "fixes/macro_fixes.h"
#include "model/model_objects.h"
#include "model/seidel.h"
#include "model/verify.h"
#include "optim/coefficients.h"
#include "optim/objective_target.h"
#include "optim/optimizer.h"
#include "store/declared_vars.h"
#include "store/lastdata.h"
#include "store/tseries.h"
#include "store/vesk_bank.h"
#include "store/year_cache.h"
#include "store/year_transfer.h"

float SeidelTolerance = 1.0f;
YearLoopTimes TheYearLoopTimes;

namespace {

constexpr char kYearNotStored[] =
    "\nYear %d could not be written to %s (a full disk or an I/O error); the run stops."
    " Make room and run again.\n";
constexpr char kInterrupted[] =
    "\nThe run was interrupted (signal %d) before year %d; the years before it and the macro"
    " series are stored.\n";
constexpr char kSearchInterrupted[] =
    "\nThe optimisation was interrupted (signal %d); its trial runs write nothing, so the VAM"
    " file and the macro bank are as they were.\n";
constexpr char kSeriesNotStored[] =
    "\nThe macro series could not all be written to %s (a full disk or an I/O error); the run"
    " stops. Make room and run again.\n";

// Default number of sectors when the VAM file gives none (no AM declared).
constexpr int16_t kDefaultSectors = 8;
constexpr int kMaxSpins = 20;
constexpr float kSpinTolerance = 0.5f;
constexpr float kPriceTolerance = 0.000001f;
// Spill rate of the cumulated investment and its normaliser.
constexpr float kSpill = 0.2f;
// The investment equation is equation 8 of the coefficient file.
constexpr int kInvestmentEquation = 7;

// Calls f and, when the year loop's times are on, adds the seconds it took
// to *sum.
template <typename F>
auto Timed(double* sum, F f) {
  if (!TheYearLoopTimes.on) return f();
  const auto start = std::chrono::steady_clock::now();
  auto result = f();
  *sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

struct NamedSeries {
  const char* name;
  Tseries* series;
};

// The model's macro series in binding order.
const NamedSeries kSeries[] = {
    {"pdisinc", &pdisinc},   {"dpdis", &dpdis},     {"ub20", &ub20},
    {"invtot", &invtot},     {"invcum", &invcum},   {"capstk", &capstk},
    {"gdp", &gdp},           {"delGDP", &delGDP},   {"pintdivrat", &pintdivrat},
    {"capinc", &capinc},     {"pintdiv", &pintdiv}, {"labinc", &labinc},
    {"pgovtran", &pgovtran}, {"pi", &pi},           {"ptaxrat", &ptaxrat},
    {"ptax", &ptax},         {"psavrat", &psavrat}, {"psav", &psav},
    {"pcetot", &pcetot},     {"indtax", &indtax},   {"ginc", &ginc},
    {"govtot", &govtot},     {"gsav", &gsav},       {"deprec", &deprec},
    {"bsav", &bsav},         {"imtot", &imtot},     {"extot", &extot},
    {"RoWsav", &RoWsav},     {"timet", &timet},
};

struct NamedVector {
  const char* name;
  Vector* vector;
};

// The model's vectors in declaration order.
const NamedVector kVectors[] = {
    {"out", &out},   {"pce", &pce},   {"gov", &gov},   {"inv", &inv},   {"ex", &ex},
    {"im", &im},     {"fd", &fd},     {"outN", &outN}, {"pceN", &pceN}, {"govN", &govN},
    {"invN", &invN}, {"exN", &exN},   {"imN", &imN},   {"fdN", &fdN},   {"dep", &dep},
    {"lab", &lab},   {"cap", &cap},   {"ind", &ind},   {"va", &va},     {"depc", &depc},
    {"labc", &labc}, {"capc", &capc}, {"indc", &indc}, {"vac", &vac},   {"pcec", &pcec},
    {"invc", &invc}, {"govc", &govc}, {"exc", &exc},   {"imc", &imc},   {"prices", &prices},
    {"x", &x},       {"y", &y},       {"fix", &fix},
};

// Whether the year loop computes with vector `name` (all but the carried ones).
bool IsComputed(const char* name) {
  for (const char* carried : {"va", "pcec", "imc", "x", "y", "fix"}) {
    if (std::strcmp(name, carried) == 0) return false;
  }
  return true;
}

// Coefficient `slot` of regression equation `eq`, 0 when the file has none.
float RegressionCoefficient(int eq, int slot) {
  if (eq >= CoefTable.equationCount || eq >= static_cast<int>(CoefTable.coefficients.size())) {
    return 0.0f;
  }
  const std::vector<float>& c = CoefTable.coefficients[eq];
  return slot < static_cast<int>(c.size()) ? c[slot] : 0.0f;
}

// The year's spread of total consumption over sectors: pce is moved by the gap
// to pcetot in the shares of the spread.
void SpreadConsumption(int16_t t) {
  float gap = pcetot.at(t) - pce.sum(0, 0);
  pce = pce + gap * pceSpread;
}

}  // namespace

int SpinLine(char* out, int spin, int seidelIterations, float pce, float pcedif, float invdif) {
  char* end = out + kSpinLineSize;
  char* p = PutText(out, end, "Spin Iter ", 10);
  p = PutInt(p, end, spin, 2);
  p = PutText(p, end, " SeidIter ", 10);
  p = PutInt(p, end, seidelIterations, 2);
  p = PutText(p, end, " pce = ", 7);
  p = PutFixed(p, end, pce, 7, 1);
  p = PutText(p, end, " pcedif = ", 10);
  p = PutFixed(p, end, pcedif, 6, 2);
  p = PutText(p, end, " invdif = ", 10);
  p = PutFixed(p, end, invdif, 6, 2);
  p = PutText(p, end, "\n", 1);
  if (p != nullptr) return static_cast<int>(p - out);
  // Longer than the buffer (values near the float range): the format itself.
  int n = std::snprintf(out, kSpinLineSize,
                        "Spin Iter %2d SeidIter %2d pce = %7.1f pcedif = %6.2f invdif = %6.2f\n",
                        spin, seidelIterations, pce, pcedif, invdif);
  return n < kSpinLineSize ? n : kSpinLineSize - 1;
}

std::vector<std::string> ModelSeriesNames() {
  std::vector<std::string> names;
  for (const NamedSeries& s : kSeries) names.push_back(s.name);
  return names;
}

std::vector<std::string> ModelVariableNames() {
  std::vector<std::string> names;
  for (const NamedVector& v : kVectors) names.push_back(v.name);
  names.push_back("FM");
  names.push_back("AM");
  return names;
}

void BindSeries() {
  for (const NamedSeries& s : kSeries) s.series->load(s.name);
}

void CarryForward() {
  int16_t t = currentYear;
  for (const NamedSeries& s : kSeries) {
    float& value = s.series->at(t);
    if (IsMissingValue(value)) value = s.series->at(t - 1);
  }
}

void InvestmentEquation() {
  int16_t t = currentYear;
  ub20.accumulate(1.0f, kSpill);
  invcum.accumulate(invtot.at(t - 1), kSpill);
  capstk.at(t) = invcum.at(t) / ub20.at(t);
  delGDP.at(t) = gdp.at(t) - gdp.at(t - 1);
  float v = RegressionCoefficient(kInvestmentEquation, 0) * capstk.at(t) +
            RegressionCoefficient(kInvestmentEquation, 1) * delGDP.at(t - 1) +
            RegressionCoefficient(kInvestmentEquation, 2) * delGDP.at(t - 2);
  // The one series set through the macro fixes (MacroFixedSeries, store/fix_types.h).
  setFromEquation(invtot, v, 1);
}

void MacroAccounts() {
  int16_t t = currentYear;
  pintdiv.at(t) = pintdivrat.at(t) * capinc.at(t);
  pi.at(t) = labinc.at(t) + pintdiv.at(t) + pgovtran.at(t);
  ptax.at(t) = ptaxrat.at(t) * pi.at(t);
  pdisinc.at(t) = pi.at(t) - ptax.at(t);
  psav.at(t) = psavrat.at(t) * pdisinc.at(t);
  pcetot.at(t) = pdisinc.at(t) - psav.at(t);
  ginc.at(t) = indtax.at(t) + ptax.at(t);
  gsav.at(t) = ginc.at(t) - govtot.at(t) - pgovtran.at(t);
  bsav.at(t) = capinc.at(t) + deprec.at(t) - pintdiv.at(t) - invtot.at(t);
  RoWsav.at(t) = imtot.at(t) - extot.at(t);
}

namespace {

int16_t lastYearWritten = 0;
void (*yearWrittenAction)(int16_t) = nullptr;

// Ends the run between years when SIGINT or SIGTERM has come: the years
// before `year` are written whole, and the macro series are stored with them.
void StopIfInterrupted(int16_t year) {
  int sig = PendingInterrupt();
  if (sig == 0) return;
  if (storeAll() != 0) {
    std::printf(kSeriesNotStored, MacroBank.fileName.c_str());
    ExitProgram(1);
  }
  std::printf(kInterrupted, sig, year);
  ExitProgram(128 + sig, ExitReason::kSignal);
}

// Ends an optimisation at a signal between the years of a trial run. Trial
// runs write nothing, so the stores are as they were before the search.
void StopSearchIfInterrupted() {
  int sig = PendingInterrupt();
  if (sig == 0) return;
  std::printf(kSearchInterrupted, sig);
  ExitProgram(128 + sig, ExitReason::kSignal);
}

}  // namespace

void YearLoop() {
  BindSeries();
  SeidelTolerance = 1.0f;
  FinalPass = 'n';
  Vector discrepancy(AM.rows > 0 ? AM.rows : kDefaultSectors, 1, 'n', 1, 1);
  discrepancy.fill(0.0f);
  if (Optimize == 'n') std::printf("\n");

  for (currentYear = FirstYear; currentYear <= LastYear; ++currentYear) {
    const int16_t t = currentYear;
    if (Optimize == 'n') {
      StopIfInterrupted(t);
    } else {
      StopSearchIfInterrupted();
    }
    if (Optimize == 'n') std::printf("%d ", t);
    // A year that cannot be read must not be solved from the year before's
    // values and written over the stored one.
    if (Timed(&TheYearLoopTimes.transfer, [&] { return readYear(t); }) != 0) {
      std::printf(
          "\nCannot read %d from the VAM file %s; the run stops before writing that year."
          "\nCheck that the years on lines 2 and 3 of %s lie within the VAM file.\n",
          t, VamFileName.c_str(), ConfigFileName.c_str());
      ExitProgram(1);
    }
    CarryForward();
    pceEquations.beginYear();
    importEquations.beginYear();
    vac = depc + labc + capc + indc;
    Timed(&TheYearLoopTimes.solvers,
          [&] { return PSeidel(AM, prices, vac, triang, kPriceTolerance); });

    bool settled = false;
    for (int spin = 1; spin <= kMaxSpins; ++spin) {
      float oldInvtot = invtot.at(t);
      float oldPcetot = pcetot.at(t);
      if (t >= ForecastYear) {
        pceEquations.pcefunc();
        SpreadConsumption(t);
        InvestmentEquation();
      }
      inv = invtot.at(t) * invc;
      gov = govtot.at(t) * govc;
      ex = extot.at(t) * exc;
      fd = pce + gov + inv + ex;
      int k = Timed(&TheYearLoopTimes.solvers,
                    [&] { return Seidel(AM, out, fd, discrepancy, triang, SeidelTolerance); });
      imtot.at(t) = im.sum(0, 0);
      dep = depc * out;
      lab = labc * out;
      cap = capc * out;
      ind = indc * out;
      gdp.at(t) = fd.sum(0, 0) - imtot.at(t);
      if (t > ForecastYear) {
        deprec.at(t) = dep.sum(0, 0);
        labinc.at(t) = lab.sum(0, 0);
        capinc.at(t) = cap.sum(0, 0);
        indtax.at(t) = ind.sum(0, 0);
        MacroAccounts();
      }
      float invdif = std::fabs(invtot.at(t) - oldInvtot);
      float pcedif = std::fabs(pcetot.at(t) - oldPcetot);
      char line[kSpinLineSize];
      std::fwrite(line, 1,
                  static_cast<size_t>(SpinLine(line, spin, k, pcetot.at(t), pcedif, invdif)),
                  stdout);
      if (invdif < kSpinTolerance && pcedif < kSpinTolerance) {
        settled = true;
        break;
      }
    }
    // The plain run says nothing of the spin limit; --strict names it.
    if (!settled && TheRunOptions.strict) {
      CountFailureMessage();
      std::printf("The spins of %d did not settle in %d iterations.\n", t, kMaxSpins);
    }

    // Final pass: the equations keep the values found and advance their
    // error adjustments; no fixes apply.
    FinalPass = 'y';
    if (t >= pceEquations.firstYear) pceEquations.pcefunc();
    if (t >= importEquations.firstYear) importEquations.importfunc(out);
    FinalPass = 'n';
    if (TheRunOptions.verify && Optimize != 'y') VerifyYear(t);

    AssignScaled(FM, prices, AM, out);
    outN = prices * out;
    fdN = prices * fd;
    pceN = prices * pce;
    invN = prices * inv;
    exN = prices * ex;
    imN = prices * im;
    govN = prices * gov;

    if (Optimize == 'y') {
      TrialObjective.AddYear(t);
      Timed(&TheYearLoopTimes.transfer, advanceLags);
    } else if (Timed(&TheYearLoopTimes.transfer, [&] { return writeYear(t); }) != 0) {
      // Going on would report the run as done with this year not stored.
      std::printf(kYearNotStored, t, VamFileName.c_str());
      ExitProgram(1);
    } else {
      lastYearWritten = t;
      if (yearWrittenAction != nullptr) yearWrittenAction(t);
      std::printf("\n");
    }
  }
}

int16_t LastYearWritten() {
  return lastYearWritten;
}

void SetYearWrittenAction(void (*action)(int16_t year)) {
  yearWrittenAction = action;
}

void LoadModel() {
  // A variable the computations use but the VAM file lacks would be solved as
  // empty and the years written with wrong values: the run stops first. The
  // variables the model only carries (va, pcec, imc, x, y) and the fix vector
  // may be absent.
  int missing = 0;
  for (const NamedVector& v : kVectors) {
    if (declareVector(*v.vector, v.name, 'y', 'y') != 0 && IsComputed(v.name)) ++missing;
  }
  if (declareMatrix(FM, "FM", 'y', 'y') != 0) ++missing;
  if (declareMatrix(AM, "AM", 'y', 'y') != 0) ++missing;
  if (missing > 0) {
    std::printf(
        "\nThe VAM file %s lacks %d of the model's variables (named above); the run stops before"
        " any year is read or written.\n",
        VamFileName.c_str(), missing);
    ExitProgram(1);
  }

  // The order and the spread have one element per row of AM.
  const int16_t sectors = AM.rows > 0 ? AM.rows : kDefaultSectors;
  triang.resize(sectors, 1, 0, 0);
  triang.readFromFile("triang.iv");
  lastdata();
  pceSpread.resize(sectors, 1, 1, 1);
  pceSpread.readFromFile("PCESpread.dat");

  pceEquations.load("pce.eqn", 0);
  importEquations.load("import.eqn", 0);
  if (pceEquations.firstYear > ForecastYear) pceEquations.firstYear = ForecastYear;

  // A coefficient file without the investment equation would silently give
  // no investment after the forecast year; say so once.
  if (CoefTable.equationCount <= kInvestmentEquation ||
      static_cast<int>(CoefTable.coefficients.size()) <= kInvestmentEquation ||
      CoefTable.coefficients[kInvestmentEquation].size() < 3) {
    std::printf(
        "heart.dat has no investment equation (equation %d with 3 coefficients);"
        " its missing coefficients are taken as 0.\n",
        kInvestmentEquation + 1);
  }
}

void TrialYearLoop() {
  TrialObjective.Begin();
  YearLoop();
  objectiveValue = TrialObjective.Value();
}

void RunModel() {
  LoadModel();
  if (Optimize != 'n') {
    std::string err;
    if (TrialObjective.Resolve(ParamList.objectiveName, &err)) {
      // Trial runs write nothing, so their years can come from memory.
      UseYearCache(!TheRunOptions.noYearCache);
      optimize(&TrialYearLoop);
      UseYearCache(false);
    } else {
      CountFailureMessage();
      std::printf("%s", err.c_str());
    }
    Optimize = 'n';
  }
  YearLoop();
  StopIfInterrupted(static_cast<int16_t>(LastYear + 1));
  if (storeAll() != 0) {
    std::printf(kSeriesNotStored, MacroBank.fileName.c_str());
    ExitProgram(1);
  }

  std::printf("\nThe run has finished.  Use Vesk or Vantor to view results.\n");
  PauseOrQuit();
}
