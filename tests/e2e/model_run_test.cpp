// Whole runs of kivo on small models built in scratch folders. Every check
// recomputes what the model must satisfy from the files the run wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "base/offset_arrays.h"
#include "e2e/model_fixture.h"
#include "optim/random_draws.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::RunResult;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The progress lines of one year: from "<year> " to the blank line after it.
std::string YearBlock(const std::string& out, int year) {
  std::string start = "\n" + std::to_string(year) + " Spin Iter";
  size_t at = out.find(start);
  if (at == std::string::npos) return "";
  size_t end = out.find("\n\n", at + 1);
  return out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

// out = AM out + fd - im for the sectors the model solves; the output solve
// stops on a largest change below 1 or a relative change below 1e-6.
void ExpectOutputsSolved(ModelFolder& m, int year) {
  SCOPED_TRACE(year);
  for (int i = 1; i <= m.n; ++i) {
    if (m.outfix[i - 1] != 'e') continue;
    double rhs = m.Vec("fd", year, i) - m.Vec("im", year, i);
    for (int k = 1; k <= m.n; ++k) rhs += double(m.Mat("AM", year, i, k)) * m.Vec("out", year, k);
    EXPECT_NEAR(m.Vec("out", year, i), rhs, std::max(1.0, 1e-5 * std::fabs(rhs))) << "sector " << i;
  }
}

// prices = AM' prices + vac, FM(i,j) = prices(i) AM(i,j) out(j), and the
// vectors at current prices.
void ExpectPricesAndFlows(ModelFolder& m, int year) {
  SCOPED_TRACE(year);
  for (int i = 1; i <= m.n; ++i) {
    double vac = double(m.Vec("depc", year, i)) + m.Vec("labc", year, i) + m.Vec("capc", year, i) +
                 m.Vec("indc", year, i);
    EXPECT_NEAR(m.Vec("vac", year, i), vac, 1e-6);
    double cost = vac;
    for (int k = 1; k <= m.n; ++k)
      cost += double(m.Mat("AM", year, k, i)) * m.Vec("prices", year, k);
    EXPECT_NEAR(m.Vec("prices", year, i), cost, 1e-5) << "sector " << i;
    float p = m.Vec("prices", year, i);
    for (int j = 1; j <= m.n; ++j) {
      double flow = double(p) * m.Mat("AM", year, i, j) * m.Vec("out", year, j);
      EXPECT_NEAR(m.Mat("FM", year, i, j), flow, 1e-5 * std::fabs(flow) + 1e-6);
    }
    for (const char* v : {"out", "fd", "pce", "inv", "ex", "im", "gov"}) {
      std::string nominal = std::string(v) + "N";
      EXPECT_FLOAT_EQ(m.Vec(nominal, year, i), p * m.Vec(v, year, i)) << nominal;
    }
    EXPECT_FLOAT_EQ(m.Vec("dep", year, i), m.Vec("depc", year, i) * m.Vec("out", year, i));
    EXPECT_FLOAT_EQ(m.Vec("lab", year, i), m.Vec("labc", year, i) * m.Vec("out", year, i));
    EXPECT_FLOAT_EQ(m.Vec("cap", year, i), m.Vec("capc", year, i) * m.Vec("out", year, i));
    EXPECT_FLOAT_EQ(m.Vec("ind", year, i), m.Vec("indc", year, i) * m.Vec("out", year, i));
  }
}

// Final demand from its parts and the macro totals.
void ExpectFinalDemand(ModelFolder& m, int year) {
  SCOPED_TRACE(year);
  for (int i = 1; i <= m.n; ++i) {
    EXPECT_FLOAT_EQ(m.Vec("inv", year, i), m.Bank("invtot", year) * m.Vec("invc", year, i));
    EXPECT_FLOAT_EQ(m.Vec("gov", year, i), m.Bank("govtot", year) * m.Vec("govc", year, i));
    EXPECT_FLOAT_EQ(m.Vec("ex", year, i), m.Bank("extot", year) * m.Vec("exc", year, i));
    EXPECT_NEAR(m.Vec("fd", year, i),
                double(m.Vec("pce", year, i)) + m.Vec("gov", year, i) + m.Vec("inv", year, i) +
                    m.Vec("ex", year, i),
                1e-3);
  }
  EXPECT_NEAR(m.Bank("imtot", year), m.VecSum("im", year), 1e-2);
  EXPECT_NEAR(m.Bank("gdp", year), m.VecSum("fd", year) - m.Bank("imtot", year), 1e-1);
}

// The income and saving identities of a year after the forecast year.
void ExpectMacroAccounts(ModelFolder& m, int year) {
  SCOPED_TRACE(year);
  auto b = [&](const char* s) { return double(m.Bank(s, year)); };
  EXPECT_NEAR(b("deprec"), m.VecSum("dep", year), 1e-2);
  EXPECT_NEAR(b("labinc"), m.VecSum("lab", year), 1e-2);
  EXPECT_NEAR(b("capinc"), m.VecSum("cap", year), 1e-2);
  EXPECT_NEAR(b("indtax"), m.VecSum("ind", year), 1e-2);
  EXPECT_NEAR(b("pintdiv"), b("pintdivrat") * b("capinc"), 1e-3);
  EXPECT_NEAR(b("pi"), b("labinc") + b("pintdiv") + b("pgovtran"), 1e-3);
  EXPECT_NEAR(b("ptax"), b("ptaxrat") * b("pi"), 1e-3);
  EXPECT_NEAR(b("pdisinc"), b("pi") - b("ptax"), 1e-3);
  EXPECT_NEAR(b("psav"), b("psavrat") * b("pdisinc"), 1e-3);
  EXPECT_NEAR(b("pcetot"), b("pdisinc") - b("psav"), 1e-3);
  EXPECT_NEAR(b("ginc"), b("indtax") + b("ptax"), 1e-3);
  EXPECT_NEAR(b("gsav"), b("ginc") - b("govtot") - b("pgovtran"), 1e-3);
  EXPECT_NEAR(b("bsav"), b("capinc") + b("deprec") - b("pintdiv") - b("invtot"), 1e-3);
  EXPECT_NEAR(b("RoWsav"), b("imtot") - b("extot"), 1e-3);
  // The spins stop once pcetot moves by less than 0.5.
  EXPECT_NEAR(m.VecSum("pce", year), b("pcetot"), 0.5);
}

// The capital stock and investment equation from the year before F on.
void ExpectInvestment(ModelFolder& m, int year) {
  SCOPED_TRACE(year);
  auto b = [&](const char* s, int y) { return double(m.Bank(s, y)); };
  EXPECT_NEAR(b("ub20", year), 0.8 * b("ub20", year - 1) + 1, 1e-4);
  EXPECT_NEAR(b("invcum", year), 0.8 * b("invcum", year - 1) + b("invtot", year - 1), 1e-2);
  EXPECT_NEAR(b("capstk", year), b("invcum", year) / b("ub20", year), 1e-3);
  // delGDP is taken before the spin solves gdp again: in the forecast year,
  // which converges at once, from the bank's gdp; later from the spin before
  // the last, which the settled spins leave close to the final gdp.
  if (year == m.forecastYear) {
    EXPECT_NEAR(b("delGDP", year), m.SeriesAt("gdp", year) - b("gdp", year - 1), 1e-2);
  } else {
    EXPECT_NEAR(b("delGDP", year), b("gdp", year) - b("gdp", year - 1), 2.0);
  }
  if (year > m.forecastYear) {
    double v =
        m.b1 * b("capstk", year) + m.b2 * b("delGDP", year - 1) + m.b3 * b("delGDP", year - 2);
    EXPECT_NEAR(b("invtot", year), v, 1e-2);
  }
}

TEST(ModelRunTest, SolvesEveryYearInItsRegime) {
  ModelFolder m;
  m.SeriesAt("pdisinc", 2000) = 1050;  // a change of income into the forecast year
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  for (int year = 1999; year <= 2003; ++year) {
    ExpectOutputsSolved(m, year);
    ExpectPricesAndFlows(m, year);
    ExpectFinalDemand(m, year);
  }
  // Before the forecast year: the data stand, one spin with nothing to move.
  for (int year : {1999, 2000}) {
    SCOPED_TRACE(year);
    for (int i = 1; i <= m.n; ++i) {
      EXPECT_EQ(m.Vec("pce", year, i), m.Input("pce", year, i));
      EXPECT_EQ(m.Vec("im", year, i), m.Input("im", year, i));
    }
    EXPECT_EQ(m.Bank("pcetot", year), 1000.0f);
    EXPECT_EQ(m.Bank("invtot", year), 250.0f);
    EXPECT_EQ(m.Bank("ub20", year), 5.0f);
    std::string block = YearBlock(r.out, year);
    EXPECT_EQ(Count(block, "Spin Iter"), 1u) << block;
    EXPECT_NE(block.find("pce =  1000.0 pcedif =   0.00 invdif =   0.00\n"), std::string::npos)
        << block;
  }
  // The forecast year: the equations' start year keeps the data and spreads
  // the gap to pcetot; no accounts, investment stays the bank's.
  for (int i = 1; i <= m.n; ++i) {
    float gap = 1000.0f;
    for (int k = 1; k <= m.n; ++k) gap -= m.Input("pce", 2001, k);
    EXPECT_NEAR(m.Vec("pce", 2001, i), m.Input("pce", 2001, i) + gap * m.spread[i - 1], 1e-3);
    EXPECT_EQ(m.Vec("im", 2001, i), m.Input("im", 2001, i));
  }
  EXPECT_EQ(m.Bank("pcetot", 2001), 1000.0f);
  EXPECT_EQ(m.Bank("pi", 2001), 0.0f);
  EXPECT_EQ(m.Bank("invtot", 2001), 250.0f);
  EXPECT_NEAR(m.VecSum("pce", 2001), 1000.0, 1e-2);
  EXPECT_NEAR(m.Bank("dpdis", 2001), 1100 - 1050, 1e-4);
  // After it: accounts and investment equation; imports carry half the start
  // year's error.
  for (int year : {2002, 2003}) ExpectMacroAccounts(m, year);
  for (int year = 2001; year <= 2003; ++year) ExpectInvestment(m, year);
  for (int i = 1; i <= m.n; ++i) {
    double c2 = 0.004 + 0.001 * i;
    double residual = 0.5 * (m.Input("im", 2001, i) - (2 + c2 * m.Vec("out", 2001, i)));
    EXPECT_NEAR(m.Vec("im", 2002, i), 2 + c2 * m.Vec("out", 2002, i) + residual, 0.05) << i;
  }
  // Years after F iterate: the first spin moves investment.
  EXPECT_GT(Count(YearBlock(r.out, 2002), "Spin Iter"), 1u);
}

TEST(ModelRunTest, PrintsProgressAndTheEndOfTheRun) {
  ModelFolder m;
  m.lastYear = 2000;
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected_start =
      "\n1999 Spin Iter  1 SeidIter  4 pce =  1000.0 pcedif =   0.00 invdif =   0.00\n\n"
      "2000 Spin Iter  1 SeidIter  4 pce =  1000.0 pcedif =   0.00 invdif =   0.00\n\n"
      "\nThe run has finished.  Use Vesk or Vantor to view results.\n";
  ASSERT_TRUE(r.out.starts_with("Config file: run.cfg\n")) << r.out;
  size_t at = r.out.find("\n1999 ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string tail = r.out.substr(at);
  EXPECT_TRUE(std::regex_match(
      tail, std::regex(
                std::regex_replace(expected_start, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                "Total execution time: [0-9]+ seconds\n"
                " Unload called\\.  seq = 34  matcount=35\n"
                " Unload called\\.  seq = 33  matcount=35\n")))
      << tail;
  EXPECT_TRUE(r.err.ends_with("\nTap a key to continue.  ESC to exit.")) << r.err;

  // Start-up gave both files the run title, padded to its 76 characters.
  std::string title = "Model test run" + std::string(76 - 14, ' ');
  std::string vam = model_e2e::ReadFile(m.Path("model.vam"));
  std::string bank = model_e2e::ReadFile(m.Path("macro.bnk"));
  EXPECT_EQ(std::string(vam.c_str() + 22), title);
  EXPECT_EQ(std::string(bank.c_str() + 6), title);

  // ESC at the end pause: no time report, the matrices still unload.
  RunResult esc = m.Run("\x1b");
  EXPECT_EQ(esc.status, 1);
  EXPECT_TRUE(
      esc.out.ends_with("\nThe run has finished.  Use Vesk or Vantor to view results.\n"
                        " Unload called.  seq = 34  matcount=35\n"
                        " Unload called.  seq = 33  matcount=35\n"))
      << esc.out;
}

TEST(ModelRunTest, SpinsStopAtTwenty) {
  // Consumption feeds back into income with a gain above 1: pcetot grows
  // every spin after the forecast year.
  ModelFolder m;
  m.lastYear = 2002;
  m.labc = 0.5f;
  m.Set("psavrat", -3.0f);
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string block = YearBlock(r.out, 2002);
  EXPECT_EQ(Count(block, "Spin Iter"), 20u) << block;
  EXPECT_NE(block.find("Spin Iter 20 "), std::string::npos);
  // The year is written anyway.
  EXPECT_NE(m.Vec("pce", 2002, 1), m.Input("pce", 2002, 1));
  ExpectOutputsSolved(m, 2002);
}

TEST(ModelRunTest, UseDataNoStartsTheEquationsInTheFirstYear) {
  ModelFolder m;
  m.useData = 'n';
  m.lastYear = 2001;
  m.SeriesAt("pdisinc", 2000) = 1050;
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // In the forecast year the equations predict instead of keeping the data.
  std::vector<double> predicted(m.n);
  double gap = 1000.0;
  for (int i = 1; i <= m.n; ++i) {
    predicted[i - 1] = 10.0 * i + (0.08 + 0.002 * i) * 1100 + 0.02 * (1100 - 1050);
    gap -= predicted[i - 1];
  }
  for (int i = 1; i <= m.n; ++i) {
    EXPECT_NEAR(m.Vec("pce", 2001, i), predicted[i - 1] + gap * m.spread[i - 1], 1e-3) << i;
    EXPECT_NEAR(m.Vec("im", 2001, i), 2 + (0.004 + 0.001 * i) * m.Vec("out", 2001, i), 0.05) << i;
  }
}

TEST(ModelRunTest, HeldSectorAndCarriedSeries) {
  ModelFolder m;
  m.outfix[2] = 'd';
  m.SeriesAt("govtot", 2001) = 320;
  m.SeriesAt("govtot", 2002) = -0.000001f;  // missing: carried from 2001
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int year = 1999; year <= 2003; ++year) {
    EXPECT_EQ(m.Vec("out", year, 3), m.Input("out", year, 3)) << year;
    ExpectOutputsSolved(m, year);
  }
  EXPECT_EQ(m.Bank("govtot", 2002), 320.0f);
  for (int i = 1; i <= m.n; ++i) EXPECT_FLOAT_EQ(m.Vec("gov", 2002, i), 320 * m.Share(i));
}

TEST(ModelRunTest, RunsWithoutMacroBank) {
  ModelFolder m;
  m.macroBank = "none";
  m.lastYear = 2000;
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& s : model_e2e::SeriesNames()) {
    EXPECT_EQ(Count(r.out, "Cannot find " + s + " in the time series bank.\n"), 1u) << s;
  }
  EXPECT_EQ(Count(r.out, "Spin Iter"), 2u);
  for (int year : {1999, 2000}) ExpectPricesAndFlows(m, year);
}

TEST(ModelRunTest, SizesFollowTheMatrix) {
  ModelFolder m(20);
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int year = 1999; year <= 2003; ++year) {
    ExpectOutputsSolved(m, year);
    ExpectPricesAndFlows(m, year);
  }
  ExpectMacroAccounts(m, 2003);
}

TEST(ModelRunTest, RefusesAnOrderOutsideTheMatrix) {
  ModelFolder m;
  m.lastYear = 1999;
  m.order[4] = 9;
  m.Write();
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(
      Count(r.out, "In PSeidel, the solution order names sector 9, outside the sectors 1 to 8.\n"),
      1u)
      << r.out;
  EXPECT_NE(r.out.find("In Seidel, the solution order names sector 9, outside the sectors 1 to 8.\n"
                       "Spin Iter  1 SeidIter -1 "),
            std::string::npos)
      << r.out;
}

TEST(ModelRunTest, StochasticRunDrawsTheInvestmentCoefficients) {
  ModelFolder m;
  m.lastYear = 2002;
  m.Write();
  ASSERT_EQ(m.Run().status, 0);
  float deterministic = m.Bank("invtot", 2002);
  ExpectInvestment(m, 2002);

  ModelFolder drawn;
  drawn.lastYear = 2002;
  drawn.stochastic = true;
  drawn.Write();
  RunResult r = drawn.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The investment equation runs on its coefficients plus the draw matrix
  // (0.1 I) times the first three deviates of a fresh generator.
  ResetRandomDraws();
  RealMatrix draw = AllocRealMatrix(0, 2, 0, 2);
  for (int i = 0; i <= 2; ++i) draw[i][i] = 0.1f;
  float b[3] = {drawn.b1, drawn.b2, drawn.b3};
  drawCoefficients(b, 3, draw);
  FreeRealMatrix(draw, 0, 2, 0);
  ResetRandomDraws();
  ASSERT_TRUE(b[0] != drawn.b1 && b[1] != drawn.b2 && b[2] != drawn.b3);
  drawn.b1 = b[0];
  drawn.b2 = b[1];
  drawn.b3 = b[2];
  EXPECT_NE(drawn.Bank("invtot", 2002), deterministic);
  ExpectInvestment(drawn, 2002);
  ExpectMacroAccounts(drawn, 2002);
  ExpectOutputsSolved(drawn, 2002);
}

TEST(ModelRunTest, MissingInvestmentEquationIsReportedOnce) {
  ModelFolder m;
  m.lastYear = 2002;
  m.Write();
  model_e2e::WriteText(m.Path("heart.dim"), "1\nx3\n");
  model_e2e::WriteText(m.Path("heart.dat"), "eq1\ncoeff =\n1 2 3\n");
  RunResult r = m.Run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out,
                  "heart.dat has no investment equation (equation 8 with 3 coefficients);"
                  " its missing coefficients are taken as 0.\n"),
            1u)
      << r.out;
  EXPECT_EQ(m.Bank("invtot", 2002), 0.0f);
}

TEST(ModelRunTest, MissingVamFileEndsTheStartUp) {
  ModelFolder m;
  m.Write();
  std::remove(m.Path("model.vam").c_str());
  RunResult r = m.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\nCannot open model.vam for update.")) << r.out;
  EXPECT_EQ(r.out.find("Spin Iter"), std::string::npos);
}

}  // namespace
