// A small model in a scratch folder, for the end-to-end runs of kivo: the run
// configuration, the sector titles, the VAM file, the macro bank, the solution
// order, the consumption spread, the equation and coefficient files. After a
// run the written VAM file and bank are read back by their byte layouts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "store/fix_bank.h"
#include "support/kivo_run.h"

namespace model_e2e {

// WriteVam() adds the entries in this order and puts the matrices FM and AM after them, so the
// list fixes where each vector lies within a year of the VAM file.
inline const std::vector<std::string>& VectorNames() {
  static const std::vector<std::string> names = {
      "out",  "pce", "gov",  "inv",  "ex",   "im",  "fd",  "outN",   "pceN", "govN", "invN",
      "exN",  "imN", "fdN",  "dep",  "lab",  "cap", "ind", "va",     "depc", "labc", "capc",
      "indc", "vac", "pcec", "invc", "govc", "exc", "imc", "prices", "x",    "y",    "fix"};
  return names;
}

// The position in this list is the position in the bank: WriteBank() stores the series in this
// order and Bank() turns the index of a name into a byte offset. The constructor also gives each
// name here its run of values.
inline const std::vector<std::string>& SeriesNames() {
  static const std::vector<std::string> names = {
      "pdisinc",    "dpdis",  "ub20",    "invtot", "invcum",   "capstk", "gdp",     "delGDP",
      "pintdivrat", "capinc", "pintdiv", "labinc", "pgovtran", "pi",     "ptaxrat", "ptax",
      "psavrat",    "psav",   "pcetot",  "indtax", "ginc",     "govtot", "gsav",    "deprec",
      "bsav",       "imtot",  "extot",   "RoWsav", "timet"};
  return names;
}

// A file that can't be opened reads as an empty string, not as an error. Binary mode keeps the
// bytes as they are, which the offsets into the VAM file and the bank depend on.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Puts the four bytes together lowest first, whatever the byte order of the host: 00 00 80 3f
// becomes 0x3f800000, which is 1.0f. An offset past the end makes at() throw rather than read
// stray memory.
inline float GetFloat(const std::string& bytes, size_t at) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k)
    u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + k))) << (8 * k);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// The model and its files. Tests change the public fields, then Write().
class ModelFolder {
 public:
  explicit ModelFolder(int sectors = 8) : n(sectors) {
    char pattern[] = "/tmp/kivo_model_XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir = pattern;
    outfix.assign(n, 'e');
    for (int i = 1; i <= n; ++i) order.push_back(i);
    // Equal shares that add up to 1, such as 0.125 each for 8 sectors.
    spread.assign(n, 1.0f / n);
    // Macro inputs, constant over the years unless a test changes them.
    for (const std::string& s : SeriesNames()) series[s].assign(kObservations, 0.0f);
    Set("pdisinc", 1100);
    Set("pcetot", 1000);
    Set("invtot", 250);
    Set("invcum", 1200);
    Set("ub20", 5);
    Set("gdp", 1500);
    Set("pintdivrat", 0.3f);
    Set("pgovtran", 100);
    Set("ptaxrat", 0.2f);
    Set("psavrat", 0.1f);
    Set("govtot", 300);
    Set("extot", 200);
    // timet is the one series that varies by default: it holds the year itself, 1995 to 2009.
    for (int y = 0; y < kObservations; ++y) series["timet"][y] = static_cast<float>(kBankBase + y);
  }
  // The folder of a failed test stays on disk, so that its files can be looked at. An empty `dir`
  // means that no folder was made and there is nothing to remove.
  ~ModelFolder() {
    if (!dir.empty() && !::testing::Test::HasFailure()) {
      std::string command = "rm -rf '" + dir + "'";
      if (std::system(command.c_str()) != 0) std::perror("rm");
    }
  }

  // The bank covers 1995 to 2009 and the VAM file 1998 to 2004. The VAM years have to stay inside
  // the bank's, because WriteVam() looks up each of them in `series`.
  static constexpr int kBankBase = 1995;
  static constexpr int kObservations = 15;
  static constexpr int kVamFirst = 1998;
  static constexpr int kVamLast = 2004;

  void Set(const std::string& name, float value) { series[name].assign(kObservations, value); }
  // The year must lie in 1995 to 2009 and the name must be in SeriesNames(): neither is checked,
  // and an unknown name would get an empty vector from the map. Year 2001 is element 6.
  float& SeriesAt(const std::string& name, int year) { return series[name][year - kBankBase]; }

  // Input coefficients: rows and columns sum to well below 1.
  float A(int i, int j) const { return (0.02f + 0.01f * ((i * 3 + j * 5) % 7)) * 8.0f / n; }
  // The shares add up to 1 over the sectors, so a total split by them is kept whole. With 8
  // sectors ShareSum() is 8.9 and sector 1 gets 1.1 / 8.9, about 0.124.
  float Share(int i) const { return (1.0f + 0.1f * (i % 3)) / ShareSum(); }
  float ShareSum() const {
    float s = 0;
    for (int i = 1; i <= n; ++i) s += 1.0f + 0.1f * (i % 3);
    return s;
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Change the fields before this call, as the files are made from their values at this moment.
  // WriteVam() has to come before the fix bank, whose size is the number of entries in the layout
  // that WriteVam() builds.
  void Write() {
    WriteConfig();
    std::string titles;
    for (int i = 1; i <= n; ++i) {
      char line[64];
      // The name is padded to 17 characters, which puts the sector's letter from `outfix` in
      // column 18 whatever the sector number.
      std::snprintf(line, sizeof line, "Sector %-10d%c Title %d\n", i, outfix[i - 1], i);
      titles += line;
    }
    WriteText(Path("sectors.ttl"), titles);
    WriteVam();
    if (writeEmptyFixBank) {
      std::vector<uint8_t> bank = EncodeEmptyFixBank(static_cast<int>(layout.entries.size()));
      WriteText(Path("fixes.fin"), std::string(bank.begin(), bank.end()));
    }
    if (macroBank != "none") WriteBank();
    std::string tri;
    for (int s : order) tri += std::to_string(s) + " ";
    WriteText(Path("triang.iv"), "triangular order\n" + tri + "\n");
    std::string sp;
    for (float s : spread) sp += std::to_string(s) + " ";
    WriteText(Path("PCESpread.dat"), "consumption spread\n" + sp + "\n");
    // An empty string stands for the default equations, so a test sets the field only to replace
    // the whole file.
    WriteText(Path("pce.eqn"), pceEqn.empty() ? DefaultPceEquations() : pceEqn);
    WriteText(Path("import.eqn"), importEqn.empty() ? DefaultImportEquations() : importEqn);
    WriteText(Path("lastdata"), lastdata);
    WriteCoefficients();
  }

  // Runs kivo in the folder without a terminal; `keys` is its standard input,
  // `options` come after the configuration file.
  RunResult Run(const std::string& keys = "", const std::vector<std::string>& options = {}) const {
    KivoRun run;
    run.args = {"run.cfg"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.keys = keys;
    KivoResult k = RunKivo(dir, run);
    EXPECT_FALSE(k.timed_out);
    RunResult r;
    r.status = k.status;
    r.out = k.out;
    r.err = k.err;
    return r;
  }

  // Value k (1-based) of entry `name` in `year` of the written VAM file.
  float Vam(const std::string& name, int year, int k) {
    // The file is read once and kept, so the first call has to come after the run whose results
    // are wanted.
    if (vamBytes.empty()) vamBytes = ReadFile(Path("model.vam"));
    int e = layout.find(name);
    EXPECT_GE(e, 0) << name;
    // valueIndex() counts values, not bytes, from the end of the header, with years from 0; hence
    // the factor 4 and the added startpsn().
    size_t at =
        static_cast<size_t>(layout.startpsn()) + 4 * layout.valueIndex(e, year - kVamFirst, k);
    return GetFloat(vamBytes, at);
  }
  float Vec(const std::string& name, int year, int i) { return Vam(name, year, i); }
  float Mat(const std::string& name, int year, int i, int j) {
    // Matrices lie row by row: with 8 sectors, row 2 column 3 is value (2 - 1) * 8 + 3 = 11.
    return Vam(name, year, (i - 1) * n + j);
  }
  // Value of a series in `year` of the written macro bank.
  float Bank(const std::string& name, int year) {
    if (bankBytes.empty()) bankBytes = ReadFile(Path("macro.bnk"));
    int k = 0;
    while (k < static_cast<int>(SeriesNames().size()) && SeriesNames()[k] != name) ++k;
    // The first series begins at byte 86, and each takes one byte and then 15 floats, 61 bytes in
    // all. For gdp (index 6) in 2001 that is 86 + 6 * 61 + 1 + 4 * 6 = 477.
    size_t at = 86 + static_cast<size_t>(k) * (1 + 4 * kObservations) + 1 + 4 * (year - kBankBase);
    return GetFloat(bankBytes, at);
  }
  float VecSum(const std::string& name, int year) {
    // Added up in double, so that rounding doesn't build up over many sectors.
    double s = 0;
    for (int i = 1; i <= n; ++i) s += Vec(name, year, i);
    return static_cast<float>(s);
  }

  // Input data of vector `name`, sector i, in `year`.
  float Input(const std::string& name, int year, int i) const {
    (void)year;
    if (name == "depc") return 0.05f + 0.005f * (i % 4);
    if (name == "labc") return labc;
    if (name == "capc") return 0.10f + 0.01f * (i % 2);
    if (name == "indc") return 0.03f;
    // The same shares as WriteVam() uses to split govtot, invtot and extot; change them together,
    // or the start outputs no longer belong to this data.
    if (name == "invc" || name == "govc" || name == "exc") return Share(i);
    if (name == "pce") return 100.0f + 10.0f * i;
    if (name == "im") return 5.0f + i;
    if (name == "out") return 1000.0f + 10.0f * i;
    if (name == "prices") return 1.0f;
    return 0.0f;
  }

  std::string dir;
  // The constructor sizes `outfix`, `order` and `spread` by this, so choose it there: a later
  // change leaves them at the old length.
  int n;
  int firstYear = 1999, lastYear = 2003, forecastYear = 2001;
  char useData = 'y';
  bool stochastic = false;  // draws the investment equation's coefficients
  std::string macroBank = "macro";
  std::string missingVector;  // a model vector left out of the VAM file
  std::string macroFixBank = "none";
  std::string lastdata = "out 1998\n";
  bool writeEmptyFixBank = true;  // "fixes.fin" without fixes
  // One letter per sector, written to sectors.ttl. A sector with another letter than 'e' keeps the
  // plain output from Input() as its start value.
  std::vector<char> outfix;
  std::vector<int> order;
  std::vector<float> spread;
  std::map<std::string, std::vector<float>> series;
  std::string pceEqn, importEqn;
  float labc = 0.2f;
  // The investment equation's coefficients (equation 8 of the coefficient file).
  float b1 = 1.0f, b2 = 0.1f, b3 = 0.05f;
  // Empty until Write() has run; Vam() and its callers need it to find their values.
  VamLayout layout;

  // Writes "run.cfg" again, after a field changed.
  void WriteConfig() const {
    std::string cfg;
    auto line = [&cfg](const char* label, const std::string& value) {
      cfg += std::string(label) + "; " + value + "\n";
    };
    // The label "Unused" occurs three times, so labels don't tell the entries apart: keep the
    // order of these lines.
    line("Title", "Model test run");
    line("First year", std::to_string(firstYear));
    line("Last year", std::to_string(lastYear));
    line("Forecast year", std::to_string(forecastYear));
    line("Unused", "0");
    line("Use data", std::string(1, useData));
    line("Fix bank", "fixes");
    line("Macro fix bank", macroFixBank);
    line("VAM file", "model");
    line("Macro bank", macroBank);
    line("Unused", "32000");
    line("Unused", "25");
    line("Optimize", "none");
    line("Stochastic runs", stochastic ? "1" : "0");
    line("Draw 1", "n");
    line("Draw coefficients", stochastic ? "y" : "n");
    WriteText(Path("run.cfg"), cfg);
  }

 private:
  std::string DefaultPceEquations() const {
    std::string s = std::to_string(n) + " 3 " + std::to_string(forecastYear) + "\n";
    for (int i = 1; i <= n; ++i) {
      s += "pce" + std::to_string(i) + " " + std::to_string(i) + " L 3\n1 2 3\n0.5 " +
           std::to_string(10 * i) + " " + std::to_string(0.08 + 0.002 * i) + " 0.02\n";
    }
    return s;
  }
  std::string DefaultImportEquations() const {
    std::string s = std::to_string(n) + " 2 " + std::to_string(forecastYear) + "\n";
    for (int i = 1; i <= n; ++i) {
      s += "im" + std::to_string(i) + " " + std::to_string(i) + " L 2\n1 2\n0.5 2 " +
           std::to_string(0.004 + 0.001 * i) + "\n";
    }
    return s;
  }
  void WriteCoefficients() const {
    // The two files have to agree: an equation marked s3 in heart.dim has a draw matrix in
    // heart.dat, one marked x3 has none.
    std::string dim = "8\n", dat;
    for (int e = 1; e <= 8; ++e) {
      // The investment equation carries a draw matrix in a stochastic run.
      bool drawn = stochastic && e == 8;
      dim += drawn ? "s3\n" : "x3\n";
      dat += "eq" + std::to_string(e) + " heading\ncoeff =\n";
      if (e == 8) {
        dat += std::to_string(b1) + " " + std::to_string(b2) + " " + std::to_string(b3) + "\n";
      } else {
        dat += "0 0 0\n";
      }
      if (drawn) dat += "rho = 0.5\nSEE = 1\ndraw matrix\n0.1 0 0\n0 0.1 0\n0 0 0.1\n";
    }
    WriteText(Path("heart.dim"), dim);
    WriteText(Path("heart.dat"), dat);
  }

  // Solves out = A out + fd - im in double by Gauss-Jordan, for the start
  // values of the outputs.
  std::vector<double> Solve(const std::vector<double>& rhs) const {
    // Each row is a row of I - A with its right-hand side as the last column.
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) m[i][j] = (i == j ? 1.0 : 0.0) - A(i + 1, j + 1);
      m[i][n] = rhs[i];
    }
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r) {
        if (r == c) continue;
        // No row swaps are needed. A coefficient is at most 0.08 * 8 / n, so a column of A sums to
        // at most 0.64 and the pivots can't reach zero.
        double f = m[r][c] / m[c][c];
        for (int k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
      }
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = m[i][n] / m[i][i];
    return x;
  }

  void WriteVam() {
    // Starts afresh, so that a second Write() doesn't add the entries twice.
    layout = VamLayout();
    layout.firstYear = kVamFirst;
    layout.lastYear = kVamLast;
    layout.title = "model test";
    for (const std::string& name : VectorNames()) {
      if (name == missingVector) continue;
      VamEntrySpec e;
      e.name = name;
      e.rows = static_cast<int16_t>(n);
      layout.entries.push_back(e);
    }
    // Only AM is filled below; FM stays at zero.
    for (const char* name : {"FM", "AM"}) {
      VamEntrySpec e;
      e.name = name;
      e.rows = static_cast<int16_t>(n);
      e.cols = static_cast<int16_t>(n);
      e.type = 'm';
      layout.entries.push_back(e);
    }
    std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 0.0f);
    for (int y = 0; y < layout.years(); ++y) {
      int year = kVamFirst + y;
      for (const std::string& name : VectorNames()) {
        int e = layout.find(name);
        // The vector named by `missingVector` has no entry, so there is nowhere to store its
        // values.
        if (e < 0) continue;
        for (int i = 1; i <= n; ++i) records[layout.valueIndex(e, y, i)] = Input(name, year, i);
      }
      int am = layout.find("AM");
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) records[layout.valueIndex(am, y, (i - 1) * n + j)] = A(i, j);
      // Outputs that solve the year with its data, moved away from it, so the
      // output solve has to do the work in every year.
      std::vector<double> rhs(n);
      int bankYear = year - kBankBase;
      for (int i = 1; i <= n; ++i) {
        // Final demand less imports: consumption plus the three macro totals split by sector. It
        // reads `series`, so a test's changes to those totals also move the start outputs.
        rhs[i - 1] = Input("pce", year, i) + series["govtot"][bankYear] * Share(i) +
                     series["invtot"][bankYear] * Share(i) + series["extot"][bankYear] * Share(i) -
                     Input("im", year, i);
      }
      std::vector<double> x = Solve(rhs);
      int out = layout.find("out");
      for (int i = 1; i <= n; ++i) {
        // For sector 3 with a solution of 200 the start value is 0.8 * 200 + 21 = 181.
        if (outfix[i - 1] == 'e')
          records[layout.valueIndex(out, y, i)] = static_cast<float>(0.8 * x[i - 1] + 7 * i);
      }
    }
    std::string err;
    EXPECT_TRUE(WriteVamFile(Path("model.vam"), layout, records, &err)) << err;
  }

  void WriteBank() {
    VeskBankImage bank;
    bank.baseYear = kBankBase;
    bank.periods = kObservations;
    bank.title = "macro test";
    for (const std::string& name : SeriesNames()) {
      VeskSeriesImage s;
      s.name = name;
      s.values = series[name];
      bank.series.push_back(s);
    }
    std::string err;
    EXPECT_TRUE(WriteVeskBank(Path("macro"), bank, &err)) << err;
  }
  std::string vamBytes, bankBytes;
};

}  // namespace model_e2e
