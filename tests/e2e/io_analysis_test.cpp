// kivo-data io: the Leontief inverse of a year's AM, its multipliers and
// linkages, on a hand-made 3-sector model whose inverse is known exactly, on
// the solved sample year and on a generated 400-sector model.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/io_analysis.h"
#include "formats/csv.h"
#include "images/vam_image.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"
#include "support/temp_dir.h"
#include "support/workbook_dump.h"

namespace {

// The io CSV: one map of column to value per sector.
std::vector<std::map<std::string, std::string>> Sectors(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string err;
  EXPECT_TRUE(ParseCsv(text, "io.csv", &records, &err)) << err;
  std::vector<std::map<std::string, std::string>> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < records[r].fields.size(); ++c)
      row[records[0].fields[c].text] = records[r].fields[c].text;
    rows.push_back(row);
  }
  return rows;
}

// The values of vector `name` in `year` of a VAM file.
std::vector<double> VectorOf(const VamImage& vam, const std::string& name, int year) {
  int e = vam.layout.find(name);
  EntryShape shape;
  EXPECT_TRUE(e >= 0 && vam.shape(e, &shape)) << name;
  const float* v = vam.values(e, year, 1);
  return std::vector<double>(v, v + shape.width);
}

class IoAnalysis : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (!LeontiefAvailable()) SKIP_OUTSIDE_CI("this build has no Eigen");
  }

  // A 3-sector run folder whose AM in 2001 is `am` (rows), with consumption
  // of 1 in every sector.
  void ThreeSectors(const std::string& am) {
    Write("layout.txt",
          "title \"three\"\nyears 2001 2001\npce 3 1 0 v\nfd 3 1 0 v\nim 3 1 0 v\nout 3 1 0 v\n"
          "AM 3 3 0 m\n");
    Write("data.csv", "name,year,row,1,2,3\npce,2001,,1,1,1\n" + am);
    std::vector<std::string> config = DefaultConfigValues();
    config[1] = config[2] = config[3] = "2001";
    Write("kivo.cfg", ConfigText(config));
    Write("sectors.ttl", "first            e\nsecond           e\nthird            e\n");
    DataToolResult r = RunDataTool(dir_, {"vam", "create", "model.vam", "layout.txt", "data.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(IoAnalysis, InverseOfThreeSectorsIsExact) {
  // A = [0 .5 0; 0 0 .5; 0 0 0] is nilpotent: (I - A)^-1 = I + A + A^2.
  ThreeSectors("AM,2001,1,0,0.5,0\nAM,2001,2,0,0,0.5\nAM,2001,3,0,0,0\n");
  DataToolResult r = RunDataTool(dir_, {"io", ".", "--year", "2001", "--csv", "io.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Key sectors (both linkage indices above 1): second"), std::string::npos)
      << r.out;
  auto rows = Sectors(ReadFileText("io.csv"));
  ASSERT_EQ(rows.size(), 3u);
  // Column sums 1, 1.5, 1.75 and row sums 1.75, 1.5, 1 of a total of 4.25.
  const double multipliers[] = {1, 1.5, 1.75}, rowSums[] = {1.75, 1.5, 1};
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(std::stod(rows[j]["output multiplier"]), multipliers[j]);
    EXPECT_NEAR(std::stod(rows[j]["backward linkage"]), 3 * multipliers[j] / 4.25, 1e-10);
    EXPECT_NEAR(std::stod(rows[j]["forward linkage"]), 3 * rowSums[j] / 4.25, 1e-10);
    EXPECT_EQ(rows[j]["key sector"], j == 1 ? "yes" : "no");
    EXPECT_EQ(std::stod(rows[j]["induced by pce"]), rowSums[j]);  // the inverse times 1, 1, 1
  }
  EXPECT_EQ(rows[1]["name"], "second");
  r = RunDataTool(dir_, {"io", ".", "--year", "2001"});
  EXPECT_NE(r.out.find("condition number of I - A (1-norm): 2.6"), std::string::npos) << r.out;

  if (!HaveWorkbookReader()) SKIP_OUTSIDE_CI("no workbook reader (python3-openpyxl)");
  r = RunDataTool(dir_, {"io", ".", "--year", "2001", "--xlsx", "io.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  DumpedWorkbook book;
  std::string err;
  ASSERT_TRUE(ReadWorkbook("io.xlsx", &book, &err)) << err;
  const DumpedSheet* inverse = book.Sheet("Leontief inverse");
  ASSERT_NE(inverse, nullptr);
  // After its note and header: the rows of I + A + A^2.
  ASSERT_EQ(inverse->rows.size(), 5u);
  const double exact[3][3] = {{1, 0.5, 0.25}, {0, 1, 0.5}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(CellNumber(inverse->rows[2 + i][1 + j]), exact[i][j]) << i << j;
}

TEST_F(IoAnalysis, SingularSystemIsRefused) {
  // Sectors 1 and 2 use up all they make between them.
  ThreeSectors("AM,2001,1,0.5,0.5,0\nAM,2001,2,0.5,0.5,0\nAM,2001,3,0,0,0\n");
  DataToolResult r = RunDataTool(dir_, {"io", ".", "--year", "2001"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("model.vam: AM in 2001: I - A is singular or nearly so"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(IoAnalysis, InverseReproducesTheSolvedYear) {
  std::string err;
  ASSERT_TRUE(MakeSampleFolder(dir_, &err)) << err;
  KivoResult run = RunKivo(dir_, KivoRun{{"kivo.cfg"}, "", "", 60});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // In a data year out solves the system; in a forecast year the output solve
  // stops once a sweep moves no output by 1 or more, and the final pass's
  // import equations move im after it.
  const struct {
    int year;
    double tolerance;
  } years[] = {{2015, 0.01}, {2025, 1.0}};
  for (const auto& [year, tolerance] : years) {
    DataToolResult r =
        RunDataTool(dir_, {"io", ".", "--year", std::to_string(year), "--csv", "io.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    VamImage vam;
    ASSERT_TRUE(ReadVamImage("hist.vam", &vam, &err)) << err;
    const std::vector<double> out = VectorOf(vam, "out", year);
    auto rows = Sectors(ReadFileText("io.csv"));
    ASSERT_EQ(rows.size(), out.size());
    for (size_t k = 0; k < out.size(); ++k)
      EXPECT_NEAR(std::stod(rows[k]["induced by fd - im"]), out[k], tolerance) << year << k;
    EXPECT_EQ(rows[2]["name"], "manufacturing");
  }
}

TEST_F(IoAnalysis, LargeModelInverse) {
  DataToolResult r = RunDataTool(dir_, {"generate", "g", "--sectors", "400", "--years", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  VamImage vam;
  std::string err;
  ASSERT_TRUE(ReadVamImage("g/hist.vam", &vam, &err)) << err;
  const int n = 400, e = vam.layout.find("AM");
  std::vector<double> a;
  for (int i = 1; i <= n; ++i) {
    const float* row = vam.values(e, 2000, i);
    a.insert(a.end(), row, row + n);
  }
  LeontiefAnalysis analysis;
  ASSERT_EQ(AnalyseCoefficients(a, n, &analysis, &err), 0) << err;
  double worst = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0;  // row i of the inverse times column j of I - A
      for (int k = 0; k < n; ++k)
        s += analysis.at(i, k) * ((k == j ? 1.0 : 0.0) - a[static_cast<size_t>(k) * n + j]);
      worst = std::fmax(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  }
  EXPECT_LT(worst, 1e-6);

  // The multipliers m solve m = 1 + A'm; iterated from 1 they converge, A
  // being productive.
  std::vector<double> m(n, 1.0);
  for (int pass = 0; pass < 500; ++pass) {
    std::vector<double> next(n, 1.0);
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j) next[j] += a[static_cast<size_t>(k) * n + j] * m[k];
    m = next;
  }
  r = RunDataTool(dir_, {"io", "g", "--year", "2000", "--csv", "io.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = Sectors(ReadFileText("io.csv"));
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(analysis.multipliers[j], m[j], 1e-9 * m[j]) << j;
    EXPECT_NEAR(std::stod(rows[j]["output multiplier"]), m[j], 1e-9 * m[j]) << j;
  }
}

}  // namespace
