#include "generate/model_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "commands/command_line.h"
#include "formats/file_util.h"
#include "images/bank_image.h"
#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "store/fix_bank.h"
#include "store/group_home.h"

namespace {

// What distinguishes the kinds of sector: the share of inputs in output (the
// column sum of the input-output matrix), the import ratio, and the weights of
// the kind in consumption, government purchases, investment and exports.
struct Kind {
  const char* name;
  const char* title;
  double fraction;  // of the sectors
  double inputShare;
  double importRatio;
  double pce, gov, inv, ex;
};

const Kind kKinds[] = {
    {"agriculture", "Agriculture, forestry and fishing", 0.06, 0.42, 0.06, 1.0, 0.02, 0.02, 1.0},
    {"mining", "Mining and quarrying", 0.06, 0.35, 0.30, 0.0, 0.0, 0.02, 1.5},
    {"manufacturing", "Manufacturing", 0.38, 0.60, 0.22, 1.0, 0.3, 2.5, 3.0},
    {"utilities", "Electricity, gas and water", 0.05, 0.45, 0.01, 0.8, 0.1, 0.0, 0.05},
    {"construction", "Construction", 0.05, 0.55, 0.0, 0.05, 0.8, 5.0, 0.0},
    {"trade", "Wholesale and retail trade", 0.10, 0.35, 0.005, 2.0, 0.1, 0.4, 0.3},
    {"transport", "Transport and storage", 0.08, 0.45, 0.05, 0.6, 0.2, 0.3, 0.8},
    {"services", "Other services", 0.22, 0.32, 0.02, 3.0, 5.0, 0.5, 0.6},
};
constexpr int kKindCount = 8;
// Which kinds a model of fewer than eight sectors has, first to last.
const int kKindPriority[kKindCount] = {2, 7, 0, 5, 4, 6, 3, 1};

// Steady growth of the exogenous totals, a year.
constexpr double kGovGrowth = 0.017, kExportGrowth = 0.030, kTransferGrowth = 0.022;
constexpr double kInvestmentGrowth = 0.025;
// Totals of the first year per sector, in billions.
constexpr double kGovPerSector = 23, kExportsPerSector = 30, kInvestmentPerSector = 24,
                 kTransfersPerSector = 13;
constexpr double kTaxRate = 0.19, kSavingRate = 0.07, kInterestRatio = 0.40;
constexpr double kSpill = 0.2;  // of the investment cumulations
// Accelerator terms of the investment equation.
constexpr double kAccelerator1 = 0.5, kAccelerator2 = 0.25;
// Share of a column's inputs bought from sectors later in the solution order.
constexpr double kAboveDiagonal = 0.02;

// The model's macro series, in its binding order.
const char* const kSeriesNames[] = {
    "pdisinc",    "dpdis",  "ub20",    "invtot", "invcum",   "capstk", "gdp",     "delGDP",
    "pintdivrat", "capinc", "pintdiv", "labinc", "pgovtran", "pi",     "ptaxrat", "ptax",
    "psavrat",    "psav",   "pcetot",  "indtax", "ginc",     "govtot", "gsav",    "deprec",
    "bsav",       "imtot",  "extot",   "RoWsav", "timet"};
enum Series {
  kPdisinc,
  kDpdis,
  kUb20,
  kInvtot,
  kInvcum,
  kCapstk,
  kGdp,
  kDelGdp,
  kPintdivrat,
  kCapinc,
  kPintdiv,
  kLabinc,
  kPgovtran,
  kPi,
  kPtaxrat,
  kPtax,
  kPsavrat,
  kPsav,
  kPcetot,
  kIndtax,
  kGinc,
  kGovtot,
  kGsav,
  kDeprec,
  kBsav,
  kImtot,
  kExtot,
  kRoWsav,
  kTimet,
  kSeriesCount
};

// The model's vectors in declaration order; "fix" has room for 20 fixes.
const char* const kVectorNames[] = {
    "out",  "pce", "gov",  "inv",  "ex",   "im",  "fd",  "outN",   "pceN", "govN", "invN",
    "exN",  "imN", "fdN",  "dep",  "lab",  "cap", "ind", "va",     "depc", "labc", "capc",
    "indc", "vac", "pcec", "invc", "govc", "exc", "imc", "prices", "x",    "y",    "fix"};
constexpr int16_t kFixRows = 20;

// Uniform numbers from the standard's fixed Mersenne Twister sequence, so that
// one seed gives the same files with every compiler.
class Draws {
 public:
  explicit Draws(uint32_t seed) : gen_(seed) {}
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * ((static_cast<double>(gen_()) + 0.5) / 4294967296.0);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Uniform(0, n)); }

 private:
  std::mt19937 gen_;
};

struct Sector {
  int kind = 0;
  std::string name;   // at most 17 characters, no blank but the one before a number
  std::string label;  // the name without blanks, for the equation files
  std::string title;
};

// One year with data: the sector vectors and the macro series.
struct HistoryYear {
  std::vector<double> out, pce, gov, inv, ex, im;
  double macro[kSeriesCount] = {};
};

struct Economy {
  int n = 0;
  int16_t first = 0, last = 0, forecast = 0;
  std::vector<Sector> sectors;
  std::vector<int16_t> order;  // sector numbers (from 1) in solution order
  std::vector<float> A;        // A[i * n + k]: input of sector i + 1 into sector k + 1
  std::vector<float> depc, labc, capc, indc, vac, invc, govc, exc, spread;
  std::vector<double> importRatio;
  std::vector<HistoryYear> history;  // first .. forecast
  double invest[3] = {};             // coefficients of the investment equation
};

int HistoryYears(int years) {
  return std::clamp((years + 3) / 4, 1, 10);
}

// How many sectors of each kind: one each from eight sectors on, the rest by
// the kinds' fractions (largest remainders).
std::vector<int> KindCounts(int n) {
  std::vector<int> counts(kKindCount, 0);
  if (n < kKindCount) {
    for (int k = 0; k < n; ++k) counts[kKindPriority[k]] = 1;
    return counts;
  }
  int extra = n - kKindCount, given = 0;
  std::vector<std::pair<double, int>> remainders;
  for (int k = 0; k < kKindCount; ++k) {
    double share = kKinds[k].fraction * extra;
    counts[k] = 1 + static_cast<int>(share);
    given += static_cast<int>(share);
    remainders.push_back({share - static_cast<int>(share), k});
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int r = 0; given < extra; ++r, ++given) ++counts[remainders[r].second];
  return counts;
}

void NameSectors(Economy* e) {
  std::vector<int> counts = KindCounts(e->n);
  for (int k = 0; k < kKindCount; ++k) {
    for (int m = 1; m <= counts[k]; ++m) {
      Sector s;
      s.kind = k;
      std::string number = counts[k] > 1 ? std::to_string(m) : "";
      s.name = std::string(kKinds[k].name) + (number.empty() ? "" : " " + number);
      s.label = std::string(kKinds[k].name) + number;
      s.title = std::string(kKinds[k].title) + (number.empty() ? "" : ", part " + number);
      e->sectors.push_back(s);
    }
  }
}

// Shares summing to 1 (as floats, the last one taking the rounding).
std::vector<float> Shares(const std::vector<double>& weights) {
  double total = 0;
  for (double w : weights) total += w;
  std::vector<float> shares(weights.size(), 0.0f);
  if (total <= 0) return shares;
  double sum = 0;
  int lastNonZero = -1;
  for (size_t i = 0; i < weights.size(); ++i) {
    shares[i] = static_cast<float>(weights[i] / total);
    if (shares[i] != 0.0f) lastNonZero = static_cast<int>(i);
  }
  for (size_t i = 0; i < weights.size(); ++i)
    if (static_cast<int>(i) != lastNonZero) sum += shares[i];
  if (lastNonZero >= 0) shares[lastNonZero] = static_cast<float>(1.0 - sum);
  return shares;
}

// The structure: solution order, input-output matrix, value-added
// coefficients, import ratios and final-demand shares.
void DrawStructure(Draws* draws, Economy* e) {
  const int n = e->n;
  e->order.resize(n);
  for (int j = 0; j < n; ++j) e->order[j] = static_cast<int16_t>(j + 1);
  for (int j = n - 1; j > 0; --j) std::swap(e->order[j], e->order[draws->Below(j + 1)]);
  std::vector<int> position(n);
  for (int j = 0; j < n; ++j) position[e->order[j] - 1] = j;

  // Column k buys mostly from the sectors after it in the solution order
  // (whose outputs the solver has when it reaches k's buyers), a little from
  // those before it, and some from itself. Few sellers carry most of a
  // column: weights are cubes of uniform numbers, and in a large model most
  // cells are empty.
  const double fill = std::min(1.0, 40.0 / n);
  e->A.assign(static_cast<size_t>(n) * n, 0.0f);
  for (int k = 0; k < n; ++k) {
    const Kind& kind = kKinds[e->sectors[k].kind];
    double total = kind.inputShare * draws->Uniform(0.85, 1.15);
    double own = total * draws->Uniform(0.02, 0.12);
    std::vector<double> weight(n, 0.0);
    double later = 0, earlier = 0;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      double u = draws->Uniform(0, 1);
      if (draws->Uniform(0, 1) >= fill) continue;
      weight[i] = u * u * u;
      (position[i] > position[k] ? later : earlier) += weight[i];
    }
    double laterShare = later > 0 ? 1 - kAboveDiagonal : 0;
    if (earlier <= 0) laterShare = 1;
    if (later <= 0 && earlier <= 0) own = total;
    for (int i = 0; i < n; ++i) {
      if (i == k || weight[i] == 0) continue;
      double part = position[i] > position[k] ? laterShare * weight[i] / later
                                              : (1 - laterShare) * weight[i] / earlier;
      e->A[static_cast<size_t>(i) * n + k] = static_cast<float>((total - own) * part);
    }
    e->A[static_cast<size_t>(k) * n + k] = static_cast<float>(own);
  }

  // Value added is what the inputs leave of a unit of output, split into
  // depreciation, labour income, capital income and indirect taxes.
  for (int k = 0; k < n; ++k) {
    double inputs = 0;
    for (int i = 0; i < n; ++i) inputs += e->A[static_cast<size_t>(i) * n + k];
    double va = 1 - inputs;
    double parts[4] = {0.12 * draws->Uniform(0.7, 1.3), 0.55 * draws->Uniform(0.8, 1.2),
                       0.25 * draws->Uniform(0.7, 1.3), 0.08 * draws->Uniform(0.5, 1.5)};
    double sum = parts[0] + parts[1] + parts[2] + parts[3];
    float d = static_cast<float>(va * parts[0] / sum), l = static_cast<float>(va * parts[1] / sum),
          c = static_cast<float>(va * parts[2] / sum);
    float t = static_cast<float>(va - d - l - c);
    e->depc.push_back(d);
    e->labc.push_back(l);
    e->capc.push_back(c);
    e->indc.push_back(t);
    e->vac.push_back(d + l + c + t);
  }

  std::vector<int> counts = KindCounts(n);
  std::vector<double> pce(n), gov(n), inv(n), ex(n);
  for (int k = 0; k < n; ++k) {
    const Kind& kind = kKinds[e->sectors[k].kind];
    double per = 1.0 / counts[e->sectors[k].kind];
    e->importRatio.push_back(kind.importRatio * draws->Uniform(0.5, 1.5));
    pce[k] = kind.pce * per * draws->Uniform(0.5, 1.5);
    gov[k] = kind.gov * per * draws->Uniform(0.5, 1.5);
    inv[k] = kind.inv * per * draws->Uniform(0.5, 1.5);
    ex[k] = kind.ex * per * draws->Uniform(0.5, 1.5);
  }
  // A model without the kinds that carry a demand still has it somewhere.
  for (std::vector<double>* w : {&pce, &gov, &inv, &ex}) {
    double total = 0;
    for (double v : *w) total += v;
    if (total <= 0) w->assign(n, 1.0);
  }
  e->spread = Shares(pce);
  e->govc = Shares(gov);
  e->invc = Shares(inv);
  e->exc = Shares(ex);
}

// Outputs that satisfy out = A out + fd - im with im = m out, by Gauss-Seidel
// in double precision over the solution order.
void SolveOutputs(const Economy& e, const std::vector<double>& fd, std::vector<double>* out) {
  const int n = e.n;
  for (int sweep = 0; sweep < 1000; ++sweep) {
    double change = 0;
    for (int16_t sector : e.order) {
      int i = sector - 1;
      const float* row = &e.A[static_cast<size_t>(i) * n];
      double s = fd[i];
      for (int k = 0; k < n; ++k)
        if (k != i) s += static_cast<double>(row[k]) * (*out)[k];
      s /= 1 - static_cast<double>(row[i]) + e.importRatio[i];
      change = std::max(change, std::fabs(s - (*out)[i]) / std::max(1.0, std::fabs(s)));
      (*out)[i] = s;
    }
    if (change < 1e-14) return;
  }
}

// One year with data: consumption is what the incomes from the year's
// outputs leave after taxes and saving, so outputs and consumption are solved
// together.
void SolveHistoryYear(const Economy& e, int index, HistoryYear* y) {
  const int n = e.n;
  double* m = y->macro;
  m[kGovtot] = kGovPerSector * n * std::pow(1 + kGovGrowth, index);
  m[kExtot] = kExportsPerSector * n * std::pow(1 + kExportGrowth, index);
  m[kPgovtran] = kTransfersPerSector * n * std::pow(1 + kTransferGrowth, index);
  m[kInvtot] = kInvestmentPerSector * n * std::pow(1 + kInvestmentGrowth, index);
  m[kPtaxrat] = kTaxRate;
  m[kPsavrat] = kSavingRate;
  m[kPintdivrat] = kInterestRatio;
  m[kTimet] = e.first + index;
  y->out.assign(n, 0.0);
  double pcetot = 2.0 * m[kInvtot];
  for (int round = 0; round < 500; ++round) {
    y->pce.assign(n, 0);
    y->gov.assign(n, 0);
    y->inv.assign(n, 0);
    y->ex.assign(n, 0);
    std::vector<double> fd(n);
    for (int k = 0; k < n; ++k) {
      y->pce[k] = pcetot * e.spread[k];
      y->gov[k] = m[kGovtot] * e.govc[k];
      y->inv[k] = m[kInvtot] * e.invc[k];
      y->ex[k] = m[kExtot] * e.exc[k];
      fd[k] = y->pce[k] + y->gov[k] + y->inv[k] + y->ex[k];
    }
    SolveOutputs(e, fd, &y->out);
    y->im.assign(n, 0);
    double fdSum = 0;
    m[kImtot] = m[kDeprec] = m[kLabinc] = m[kCapinc] = m[kIndtax] = 0;
    for (int k = 0; k < n; ++k) {
      y->im[k] = e.importRatio[k] * y->out[k];
      fdSum += fd[k];
      m[kImtot] += y->im[k];
      m[kDeprec] += e.depc[k] * y->out[k];
      m[kLabinc] += e.labc[k] * y->out[k];
      m[kCapinc] += e.capc[k] * y->out[k];
      m[kIndtax] += e.indc[k] * y->out[k];
    }
    m[kGdp] = fdSum - m[kImtot];
    m[kPintdiv] = m[kPintdivrat] * m[kCapinc];
    m[kPi] = m[kLabinc] + m[kPintdiv] + m[kPgovtran];
    m[kPtax] = m[kPtaxrat] * m[kPi];
    m[kPdisinc] = m[kPi] - m[kPtax];
    m[kPsav] = m[kPsavrat] * m[kPdisinc];
    double next = m[kPdisinc] - m[kPsav];
    bool settled = std::fabs(next - pcetot) < 1e-12 * std::max(1.0, next);
    pcetot = next;
    if (settled) break;
  }
  m[kPcetot] = pcetot;
  m[kGinc] = m[kIndtax] + m[kPtax];
  m[kGsav] = m[kGinc] - m[kGovtot] - m[kPgovtran];
  m[kBsav] = m[kCapinc] + m[kDeprec] - m[kPintdiv] - m[kInvtot];
  m[kRoWsav] = m[kImtot] - m[kExtot];
}

// The history and the cumulations of the investment block, as the model
// computes them: ub20 and invcum cumulate with 20 per cent spill from their
// steady states in the first year, capstk is their ratio.
void SolveHistory(Economy* e) {
  const int years = e->forecast - e->first + 1;
  e->history.resize(years);
  for (int h = 0; h < years; ++h) SolveHistoryYear(*e, h, &e->history[h]);
  for (int h = 0; h < years; ++h) {
    double* m = e->history[h].macro;
    const double* before = e->history[h > 0 ? h - 1 : 0].macro;
    if (h == 0) {
      m[kUb20] = 1 / kSpill;
      m[kInvcum] = m[kInvtot] / (1 + kInvestmentGrowth - (1 - kSpill));
      m[kDelGdp] = m[kGdp] * kInvestmentGrowth / (1 + kInvestmentGrowth);
      m[kDpdis] = 0;
    } else {
      m[kUb20] = before[kUb20] * (1 - kSpill) + 1;
      m[kInvcum] = before[kInvcum] * (1 - kSpill) + before[kInvtot];
      m[kDelGdp] = m[kGdp] - before[kGdp];
      m[kDpdis] = m[kPdisinc] - before[kPdisinc];
    }
    m[kCapstk] = m[kInvcum] / m[kUb20];
  }
  // The capital-stock coefficient makes the equation reproduce the
  // investment of the forecast year.
  const double* f = e->history[years - 1].macro;
  auto delGdp = [&](int back) { return e->history[std::max(0, years - 1 - back)].macro[kDelGdp]; };
  e->invest[1] = kAccelerator1;
  e->invest[2] = kAccelerator2;
  e->invest[0] = (f[kInvtot] - kAccelerator1 * delGdp(1) - kAccelerator2 * delGdp(2)) / f[kCapstk];
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(static_cast<float>(v)));
  return buffer;
}

std::string RunTitle(const Economy& e, uint32_t seed) {
  return "Generated economy, " + std::to_string(e.n) + " sectors, seed " + std::to_string(seed);
}

std::string ConfigFile(const Economy& e, uint32_t seed) {
  struct Line {
    const char* label;
    std::string value;
  };
  const Line lines[] = {
      {"Run title", RunTitle(e, seed)},
      {"First year", std::to_string(e.first)},
      {"Last year", std::to_string(e.last)},
      {"Forecast year", std::to_string(e.forecast)},
      {"(not used)", "0"},
      {"Use data (y/n)", "y"},
      {"Vector fix bank", "fixes"},
      {"Macro fix bank", "none"},
      {"VAM file", "hist.vam"},
      {"Macro bank", "hist"},
      {"(not used)", "32000"},
      {"(not used)", "25"},
      {"Optimisation spec", "none"},
      {"Stochastic runs", "0"},
      {"Draw flag 1 (y/n)", "n"},
      {"Draw coefficients (y/n)", "n"},
  };
  std::string text;
  for (const Line& l : lines) {
    std::string label = std::string(l.label) + ";";
    label.resize(std::max<size_t>(label.size() + 1, 27), ' ');
    text += label + l.value + "\n";
  }
  return text;
}

std::string SectorTitles(const Economy& e) {
  std::string text;
  for (const Sector& s : e.sectors) {
    std::string name = s.name;
    name.resize(17, ' ');
    text += name + "e  " + s.title + "\n";
  }
  return text;
}

std::string OrderFile(const Economy& e) {
  std::string text = "Order in which the solvers visit the sectors\n";
  for (size_t j = 0; j < e.order.size(); ++j)
    text += std::to_string(e.order[j]) + (j + 1 == e.order.size() || j % 20 == 19 ? "\n" : " ");
  return text;
}

std::string SpreadFile(const Economy& e) {
  std::string text = "Share of each sector in a change of total consumption\n";
  for (size_t k = 0; k < e.spread.size(); ++k)
    text += Number(e.spread[k]) + (k + 1 == e.spread.size() || k % 10 == 9 ? "\n" : " ");
  return text;
}

// pce = c1 + c2 pdisinc + c3 dpdis for every sector households buy from:
// the marginal shares a little below the average ones, fitted to the forecast
// year with a small error that the rho adjustment carries forward.
std::string ConsumptionEquations(const Economy& e, Draws* draws) {
  const HistoryYear& f = e.history.back();
  std::string blocks;
  int count = 0;
  for (int k = 0; k < e.n; ++k) {
    if (e.spread[k] == 0.0f) continue;
    ++count;
    double c2 = e.spread[k] * (1 - kSavingRate) * 0.9;
    double c3 = e.spread[k] * 0.05;
    double c1 = f.pce[k] - c2 * f.macro[kPdisinc] - c3 * f.macro[kDpdis];
    c1 += f.pce[k] * draws->Uniform(-0.01, 0.01);
    blocks += e.sectors[k].label + " " + std::to_string(k + 1) + " L 3\n1 2 3\n0.70 " + Number(c1) +
              " " + Number(c2) + " " + Number(c3) + "\n";
  }
  return std::to_string(count) + " 3 " + std::to_string(e.forecast) + "\n" + blocks;
}

// im = c1 + c2 out for every sector with imports.
std::string ImportEquations(const Economy& e, Draws* draws) {
  const HistoryYear& f = e.history.back();
  std::string blocks;
  int count = 0;
  for (int k = 0; k < e.n; ++k) {
    if (e.importRatio[k] == 0) continue;
    ++count;
    double c2 = e.importRatio[k] * draws->Uniform(0.9, 1.1);
    double c1 = f.im[k] - c2 * f.out[k] + f.im[k] * draws->Uniform(-0.01, 0.01);
    blocks += e.sectors[k].label + " " + std::to_string(k + 1) + " L 2\n1 2\n0.60 " + Number(c1) +
              " " + Number(c2) + "\n";
  }
  return std::to_string(count) + " 2 " + std::to_string(e.forecast) + "\n" + blocks;
}

// Seven spare slots and the investment equation, eighth as the model reads it.
std::string CoefficientDimensions() {
  return "8\nx1\nx1\nx1\nx1\nx1\nx1\nx1\ns3\n";
}

std::string Coefficients(const Economy& e) {
  std::string text;
  for (int k = 1; k <= 7; ++k)
    text += "spare" + std::to_string(k) + "     (not used by the model)\ncoeff =\n0\n";
  const double invtot = e.history.back().macro[kInvtot];
  text += "invtot     investment: b1 capstk + b2 delGDP(t-1) + b3 delGDP(t-2)\ncoeff =\n" +
          Number(e.invest[0]) + " " + Number(e.invest[1]) + " " + Number(e.invest[2]) +
          "\nrho = 0.0\nSEE = " + Number(0.015 * invtot) +
          "\ndraw matrix (lower triangular factor of the coefficient covariance)\n"
          "0.02 0 0\n0.01 0.05 0\n0.005 0.01 0.04\n";
  return text;
}

std::string LastData(const Economy& e) {
  std::string text;
  for (const char* name : {"out", "pce", "im", "gov", "inv", "ex", "fd", "AM", "depc", "labc",
                           "capc", "indc", "invc", "govc", "exc"})
    text += std::string(name) + " " + std::to_string(e.forecast) + "\n";
  return text;
}

VamLayout Layout(const Economy& e, uint32_t seed) {
  VamLayout layout;
  layout.firstYear = e.first;
  layout.lastYear = e.last;
  layout.title = RunTitle(e, seed);
  for (const char* name : kVectorNames) {
    VamEntrySpec v;
    v.name = name;
    v.rows = std::strcmp(name, "fix") == 0 ? kFixRows : static_cast<int16_t>(e.n);
    v.rowStub = std::strcmp(name, "fix") == 0 ? "fixes" : "sectors";
    layout.entries.push_back(v);
  }
  for (const char* name : {"FM", "AM"}) {
    VamEntrySpec m;
    m.name = name;
    m.rows = m.cols = static_cast<int16_t>(e.n);
    m.type = 'm';
    m.rowStub = m.colStub = "sectors";
    layout.entries.push_back(m);
  }
  return layout;
}

// Every year: the coefficients, the shares and prices of 1; the years with
// data also the solution, as the model would have written it.
std::vector<float> VamRecords(const Economy& e, const VamLayout& layout) {
  const int n = e.n;
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 0.0f);
  auto put = [&](const char* name, int year, const std::vector<float>& values) {
    size_t at = layout.valueIndex(layout.find(name), year, 1);
    std::copy(values.begin(), values.end(), records.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto floats = [](const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); };
  const std::vector<float> ones(n, 1.0f);
  for (int y = 0; y < layout.years(); ++y) {
    put("AM", y, e.A);
    put("depc", y, e.depc);
    put("labc", y, e.labc);
    put("capc", y, e.capc);
    put("indc", y, e.indc);
    put("vac", y, e.vac);
    put("invc", y, e.invc);
    put("govc", y, e.govc);
    put("exc", y, e.exc);
    put("prices", y, ones);
    if (y >= static_cast<int>(e.history.size())) continue;
    const HistoryYear& h = e.history[y];
    std::vector<double> fd(n), dep(n), lab(n), cap(n), ind(n);
    std::vector<float> flows(e.A.size());
    for (int k = 0; k < n; ++k) {
      fd[k] = h.pce[k] + h.gov[k] + h.inv[k] + h.ex[k];
      dep[k] = e.depc[k] * h.out[k];
      lab[k] = e.labc[k] * h.out[k];
      cap[k] = e.capc[k] * h.out[k];
      ind[k] = e.indc[k] * h.out[k];
    }
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) {
        size_t at = static_cast<size_t>(i) * n + k;
        flows[at] = static_cast<float>(e.A[at] * h.out[k]);
      }
    const std::pair<const char*, const std::vector<double>*> vectors[] = {
        {"out", &h.out},  {"pce", &h.pce}, {"gov", &h.gov},  {"inv", &h.inv},  {"ex", &h.ex},
        {"im", &h.im},    {"fd", &fd},     {"outN", &h.out}, {"pceN", &h.pce}, {"govN", &h.gov},
        {"invN", &h.inv}, {"exN", &h.ex},  {"imN", &h.im},   {"fdN", &fd},     {"dep", &dep},
        {"lab", &lab},    {"cap", &cap},   {"ind", &ind}};
    for (const auto& [name, values] : vectors) put(name, y, floats(*values));
    put("FM", y, flows);
  }
  return records;
}

// History complete; later years only the exogenous inputs, the rest missing.
VeskBankImage MacroBank(const Economy& e, uint32_t seed) {
  VeskBankImage bank;
  bank.baseYear = e.first;
  bank.periods = static_cast<int16_t>(e.last - e.first + 1);
  bank.title = RunTitle(e, seed);
  const int exogenous[] = {kPintdivrat, kPgovtran, kPtaxrat, kPsavrat, kGovtot, kExtot, kTimet};
  const HistoryYear& f = e.history.back();
  for (int s = 0; s < kSeriesCount; ++s) {
    VeskSeriesImage series;
    series.name = kSeriesNames[s];
    for (int y = e.first; y <= e.last; ++y) {
      int h = y - e.first;
      if (h < static_cast<int>(e.history.size())) {
        series.values.push_back(static_cast<float>(e.history[h].macro[s]));
        continue;
      }
      double value = kMissingValue;
      if (std::find(std::begin(exogenous), std::end(exogenous), s) != std::end(exogenous)) {
        int ahead = y - e.forecast;
        int index = h;
        switch (s) {
          case kPgovtran:
            value = f.macro[s] * std::pow(1 + kTransferGrowth, ahead);
            break;
          case kGovtot:
            value = f.macro[s] * std::pow(1 + kGovGrowth, ahead);
            break;
          case kExtot:
            value = f.macro[s] * std::pow(1 + kExportGrowth, ahead);
            break;
          case kTimet:
            value = e.first + index;
            break;
          default:
            value = f.macro[s];
        }
      }
      series.values.push_back(static_cast<float>(value));
    }
    bank.series.push_back(series);
  }
  return bank;
}

// A group per kind with more than one sector, and the goods.
std::vector<GroupDefinition> Groups(const Economy& e) {
  std::vector<GroupDefinition> groups;
  std::vector<int> counts = KindCounts(e.n);
  for (int k = 0; k < kKindCount; ++k) {
    if (counts[k] < 2) continue;
    GroupDefinition g;
    g.name = kKinds[k].name;
    for (int s = 0; s < e.n; ++s)
      if (e.sectors[s].kind == k) g.members.push_back(static_cast<int16_t>(s + 1));
    groups.push_back(g);
  }
  GroupDefinition goods{"goods", {}};
  for (int s = 0; s < e.n; ++s)
    if (e.sectors[s].kind <= 2) goods.members.push_back(static_cast<int16_t>(s + 1));
  if (!goods.members.empty()) groups.push_back(goods);
  return groups;
}

}  // namespace

int16_t GeneratedForecastYear(const GeneratorSpec& spec) {
  return static_cast<int16_t>(spec.firstYear + HistoryYears(spec.years) - 1);
}

bool GenerateModel(const std::string& dir, const GeneratorSpec& spec, std::string* err) {
  if (spec.sectors < 1 || spec.sectors > kGeneratorMaxSectors || spec.years < 1 ||
      spec.years > kGeneratorMaxYears) {
    *err = "a generated model has 1 to " + std::to_string(kGeneratorMaxSectors) +
           " sectors and 1 to " + std::to_string(kGeneratorMaxYears) + " years";
    return false;
  }
  Economy e;
  e.n = spec.sectors;
  e.first = spec.firstYear;
  e.last = static_cast<int16_t>(spec.firstYear + spec.years - 1);
  e.forecast = GeneratedForecastYear(spec);
  Draws draws(spec.seed);
  NameSectors(&e);
  DrawStructure(&draws, &e);
  SolveHistory(&e);

  const VamLayout layout = Layout(e, spec.seed);
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"kivo.cfg", Bytes(ConfigFile(e, spec.seed))},
      {"sectors.ttl", Bytes(SectorTitles(e))},
      {"lastdata", Bytes(LastData(e))},
      {"triang.iv", Bytes(OrderFile(e))},
      {"PCESpread.dat", Bytes(SpreadFile(e))},
      {"pce.eqn", Bytes(ConsumptionEquations(e, &draws))},
      {"import.eqn", Bytes(ImportEquations(e, &draws))},
      {"heart.dim", Bytes(CoefficientDimensions())},
      {"heart.dat", Bytes(Coefficients(e))},
      {"hist.bnk", VeskBankBytes(MacroBank(e, spec.seed))},
      {"hist.ind", VeskIndexBytes(MacroBank(e, spec.seed))},
      {"fixes.fin", EncodeEmptyFixBank(static_cast<int>(layout.entries.size()))},
      {"groups.bin", EncodeGroups(Groups(e))},
  };
  StoreLocks locks;
  if (!LockStores({dir + "/hist.vam", dir + "/hist.bnk"}, "kivo-data", &locks, err)) return false;
  // Checked in the order the files were always written in.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    if (std::strcmp(name, "hist.bnk") == 0) names.push_back("hist.vam");
    names.push_back(name);
  }
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    if (FileExists(path)) {
      *err = path +
             " exists already; generate writes a model only where none of its files is "
             "(remove them or choose another folder)";
      return false;
    }
  }
  PendingFiles pending;
  for (const auto& [name, bytes] : files) pending.Add(dir + "/" + name, bytes);
  // The VAM file, the bulk of a large model, is written from its values.
  const std::vector<float> records = VamRecords(e, layout);
  pending.Add(dir + "/hist.vam", [&](FILE* out) { return WriteVamFileTo(out, layout, records); });
  return pending.Commit(err);
}

namespace {

int Generate(const Invocation& inv) {
  const Command& c = *inv.command;
  if (!inv.has("sectors")) return UsageError(c, "--sectors is required");
  if (!inv.has("years")) return UsageError(c, "--years is required");
  long sectors = 0, years = 0, seed = 1;
  if (IntegerOption(inv, "sectors", 1, kGeneratorMaxSectors, &sectors) != kOk) return kUsage;
  if (IntegerOption(inv, "years", 1, kGeneratorMaxYears, &years) != kOk) return kUsage;
  if (IntegerOption(inv, "seed", 0, 4294967295L, &seed) != kOk) return kUsage;
  const std::string& dir = inv.args[0];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Failure("cannot make the folder " + dir + ": " + ec.message());
  GeneratorSpec spec;
  spec.sectors = static_cast<int>(sectors);
  spec.years = static_cast<int>(years);
  spec.seed = static_cast<uint32_t>(seed);
  std::string err;
  if (!GenerateModel(dir, spec, &err)) return Failure(err);
  const int last = spec.firstYear + spec.years - 1;
  std::printf(
      "generate: a model of %d sectors over %d-%d (forecast from %d) in %s; run it with: "
      "cd %s && kivo kivo.cfg\n",
      spec.sectors, spec.firstYear, last, GeneratedForecastYear(spec), dir.c_str(), dir.c_str());
  return kOk;
}

}  // namespace

const Command& GenerateCommand() {
  static const Command command = {
      "generate",
      "",
      "DIR --sectors N --years Y [--seed S]",
      "Write a synthetic model of any size into DIR, ready to run.",
      "\nDIR gets kivo.cfg, sectors.ttl, lastdata, triang.iv, PCESpread.dat, pce.eqn,\n"
      "import.eqn, heart.dim, heart.dat, hist.vam, the macro bank hist.bnk and\n"
      "hist.ind, the fix bank fixes.fin and groups.bin; it is made when missing, and\n"
      "none of these files may be there already. The run starts in 2000; its first\n"
      "quarter (at most 10 years) has data, the rest is forecast. N is 1 to 500,\n"
      "Y 1 to 200; the same S (default 1) gives the same files.\n",
      {{"sectors", true}, {"years", true}, {"seed", true}},
      1,
      1,
      Generate};
  return command;
}
