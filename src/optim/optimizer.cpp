#include "optim/optimizer.h"

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/console.h"
#include "base/failure_count.h"
#include "optim/coefficients.h"

float objectiveValue = 0.0f;

namespace {

constexpr float kFtol = 0.001f;
// Probing ends the passes once the search's result is within this factor of its best.
constexpr double kPassFactor = 1.01;
constexpr float kBackTwice = 2.0f;
constexpr float kForwardFar = 1.1f;
constexpr float kForwardNear = 0.9f;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

OptimizerClock g_clock = SteadySeconds;
TrialRun g_run = nullptr;
int g_runs = 0;

// The coefficient that parameter k (from 1) stands for.
float& Coefficient(int k) {
  const ParameterList& list = ParamList;
  return CoefTable.coefficients[list.parameterEquations[k - 1]][list.parameterSlots[k - 1]];
}

void SetCoefficients(const SimplexPoint& point, int16_t n) {
  for (int k = 1; k <= n; ++k) Coefficient(k) = point[k];
}

// Whether every parameter names a coefficient the table holds.
bool ParametersFit(int16_t n) {
  const ParameterList& list = ParamList;
  if (static_cast<int>(list.parameterEquations.size()) < n ||
      static_cast<int>(list.parameterSlots.size()) < n ||
      static_cast<int>(list.parameterSteps.size()) < n) {
    return false;
  }
  for (int k = 0; k < n; ++k) {
    int eq = list.parameterEquations[k];
    if (eq < 0 || eq >= static_cast<int>(CoefTable.coefficients.size())) return false;
    int slot = list.parameterSlots[k];
    if (slot < 0 || slot >= static_cast<int>(CoefTable.coefficients[eq].size())) return false;
  }
  return true;
}

// Probes vertex j (2..n+1) along parameter j - 1 by its step: forward, and
// when that is worse than vertex 1, back by twice the step, then a tenth of a
// step to the better side when the objective is still higher than at vertex 1.
void Probe(Simplex& s, SimplexPoint& trial, int j) {
  const int k = j - 1;
  const float step = ParamList.parameterSteps[k - 1];
  auto evaluate = [&] {
    trial = s.P[j];
    s.y[j] = objective(trial);
  };
  s.P[j][k] += step;
  evaluate();
  if (!(s.y[j] > s.y[1])) return;
  const float forward = s.y[j];
  s.P[j][k] -= kBackTwice * step;
  evaluate();
  if (forward < s.y[j]) {
    s.P[j][k] += kForwardFar * step;
    evaluate();
  } else if (s.y[j] > s.y[1]) {
    s.P[j][k] += kForwardNear * step;
    evaluate();
  }
}

// Writes one line of the report on standard output and in `changes` (when
// it is not null).
[[gnu::format(printf, 2, 3)]] void Both(FILE* changes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  std::vprintf(format, args);
  if (changes != nullptr) std::vfprintf(changes, format, again);
  va_end(again);
  va_end(args);
}

// Closes an output file of the search. One that could not be written whole is
// reported with its name, and the run ends with status 1.
void CloseOutput(File* f, const char* name) {
  if (*f == nullptr) return;
  errno = 0;
  bool ok = std::ferror(f->get()) == 0;
  ok = std::fclose(f->release()) == 0 && ok;
  if (ok) return;
  NoteOutputNotWritten();
  std::printf(
      "Cannot write %s in the run folder (%s); it is incomplete. Make room and run again.\n", name,
      std::strerror(errno != 0 ? errno : EIO));
}

// The report on standard output and in `changes` (when it is not null).
void Report(FILE* changes, int pass, const Simplex& s, const SimplexPoint& start) {
  Both(changes, "\nResulting coeficients after maximization (%d runs).\n", pass + 1);
  Both(changes, "Variable\tOld:\t\t\tNew:\n");
  for (int k = 1; k <= s.n; ++k) {
    Both(changes, "%s\t\t%8.4f\t\t%8.4f\n", ParamList.parameterNames[k - 1].c_str(),
         static_cast<double>(start[k]), static_cast<double>(s.P[1][k]));
  }
  std::printf("\nThis information is in the file Changes.chg.\n");
}

}  // namespace

void SetOptimizerClock(OptimizerClock clock) {
  g_clock = clock != nullptr ? clock : SteadySeconds;
}

float objective(const SimplexPoint& point) {
  SetCoefficients(point, ParamList.parameterCount);
  ++g_runs;
  if (g_run != nullptr) g_run();
  // A trial whose run gives no number (a diverging model) is the worst point.
  return std::isfinite(objectiveValue) ? objectiveValue : FLT_MAX;
}

int optimize(TrialRun run) {
  const int16_t n = ParamList.parameterCount > 0 ? ParamList.parameterCount : 0;
  if (!ParametersFit(n)) {
    CountFailureMessage();
    std::printf(
        "The parameter list names a coefficient heart.dat does not have; the optimisation"
        " is skipped.\n");
    return -1;
  }
  g_run = run;
  g_runs = 0;
  const double started = g_clock();

  File check(std::fopen("Amoeba.chk", "w"));
  if (check == nullptr) {
    CountFailureMessage();
    std::printf(
        "Cannot create Amoeba.chk in the run folder (%s); the optimisation goes on"
        " without its progress log.\n",
        std::strerror(errno));
  }

  Simplex s(n);
  SimplexPoint base(static_cast<size_t>(n) + 1, 0.0f);
  SimplexPoint start(static_cast<size_t>(n) + 1, 0.0f);
  SimplexPoint trial(static_cast<size_t>(n) + 1, 0.0f);
  for (int k = 1; k <= n; ++k) base[k] = Coefficient(k);
  int pass = 1;
  for (;;) {
    if (pass > 1) base = s.P[1];
    for (int i = 1; i <= n + 1; ++i) s.P[i] = base;
    trial = s.P[1];
    s.y[1] = objective(trial);
    for (int j = 2; j <= n + 1; ++j) Probe(s, trial, j);

    if (pass == 1) {
      float change = 0.0f;
      for (int k = 2; k <= n + 1; ++k) change += std::fabs(s.y[k] - s.y[k - 1]);
      if (change < kFtol) {
        CountFailureMessage();
        std::printf("There was no significant change in the objective function.\n");
        std::printf("Revise the step size and/or the objective function.\n");
        // The run goes on with the coefficients as they were, not a probe's.
        SetCoefficients(base, n);
        CloseOutput(&check, "Amoeba.chk");
        return -1;
      }
      start = base;
    } else {
      float best = s.y[1];
      for (int i = 1; i <= n + 1; ++i) best = s.y[i] < best ? s.y[i] : best;
      if (best * kPassFactor >= s.y[1]) break;
      std::printf("Simplex Optimum was %12.6f; Probing found %12.6f.\n",
                  static_cast<double>(s.y[1]), static_cast<double>(best));
    }
    simplexSearch(s.P, s.y, n, kFtol, objective, check.get());
    ++pass;
  }

  File changes(std::fopen("Changes.chg", "w"));
  if (changes == nullptr) {
    CountFailureMessage();
    std::printf(
        "Cannot create Changes.chg in the run folder (%s); the report is on standard"
        " output only.\n",
        std::strerror(errno));
  }
  Report(changes.get(), pass, s, start);
  CloseOutput(&changes, "Changes.chg");
  CloseOutput(&check, "Amoeba.chk");
  ConsolePrintf("The search made %d model runs in %.2f seconds.\r\n", g_runs, g_clock() - started);

  SetCoefficients(s.P[1], n);
  if (writeOptimizedCoefficients() != 0) return -1;
  std::printf("\nPress any key to run the model with the new coefficients.\n");
  TheConsole().ReadKey();
  return 0;
}
