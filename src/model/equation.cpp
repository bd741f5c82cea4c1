#include "model/equation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arrays/vector.h"
#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/pauses.h"
#include "base/run_settings.h"
#include "base/scanners.h"
#include "fixes/vector_fixes.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"
#include "store/tseries.h"

namespace {

// Owns the open equation file.
struct File {
  FILE* f = nullptr;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
};

bool ReadLine(FILE* f, char* line) {
  return std::fgets(line, kScanLineSize, f) != nullptr;
}

// The column and value lists each start on a line of their own: whatever
// follows the last number of the line before is not part of them. At the end
// of the file the buffer is left empty, so the scanners find nothing.
void StartList(FILE* f, char* line, int16_t& pos) {
  if (!ReadLine(f, line)) line[0] = '\0';
  pos = 0;
}

}  // namespace

bool Equation::HeaderFits(long capacity, long columns, long fileBytes) {
  // Sparse columns are allowed: the bound is far above what the file can fill.
  constexpr double kFreeBytes = 64.0 * 1024 * 1024;
  const double bytes = (capacity + 1.0) * (columns + 1.0) * sizeof(float);
  return bytes <= kFreeBytes || bytes <= 1024.0 * static_cast<double>(fileBytes);
}

int Equation::load(const char* name, int16_t minFirstYear) {
  fileName = name;
  File file;
  file.f = std::fopen(name, "r");
  if (file.f == nullptr) {
    CountFailureMessage();
    std::printf("Cannot open %s.\n", name);
    return -1;
  }

  char line[kScanLineSize] = {};
  int16_t pos = 0;
  int16_t header[3] = {0, 0, 0};
  if (ReadLine(file.f, line)) {
    for (int16_t& h : header) NextInteger(h, file.f, line, pos);
  }
  if (header[0] < 0) header[0] = 0;
  if (header[1] < 0) header[1] = 0;
  const long after = std::ftell(file.f);
  std::fseek(file.f, 0, SEEK_END);
  const long fileBytes = std::ftell(file.f);
  std::fseek(file.f, after, SEEK_SET);
  if (!HeaderFits(header[0], header[1], fileBytes)) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "kivo: the header of %s announces %d equations of %d coefficient columns, %.0f "
                 "MiB for a file of %ld bytes; write the number of equations and of columns the "
                 "file holds.\n",
                 name, header[0], header[1],
                 (header[0] + 1.0) * (header[1] + 1.0) * sizeof(float) / (1024.0 * 1024.0),
                 fileBytes);
    std::exit(1);
  }
  capacity = header[0];
  maxCoefficients = header[1];
  firstYear = header[2] > minFirstYear ? header[2] : minFirstYear;
  count = 0;

  types.assign(capacity + 1, ' ');
  rho.assign(capacity + 1, 0.0f);
  residual.assign(capacity + 1, 0.0f);
  sectors.assign(capacity + 1, 0);
  coefficients.assign(capacity + 1, std::vector<float>(maxCoefficients + 1, 0.0f));

  std::vector<int16_t> columns;
  while (ReadLine(file.f, line) && std::strlen(line) > 1) {
    ++count;
    if (count > capacity) {
      std::printf("%d is too many equations in %s.\n", count, name);
      ExitProgram(1);
    }
    // The label runs to the first blank; a line without one has no label.
    const char* blank = std::strchr(line, ' ');
    pos = blank == nullptr ? 0 : static_cast<int16_t>(blank - line);
    int16_t sector = 0;
    NextInteger(sector, file.f, line, pos);
    while (line[pos] == ' ' || line[pos] == '\t') ++pos;
    char type = ' ';
    if (line[pos] != '\0' && line[pos] != '\n' && line[pos] != '\r') type = line[pos++];
    int16_t k = 0;
    NextInteger(k, file.f, line, pos);
    if (k > maxCoefficients) {
      std::printf("Sector %d has too many coefficients in %s.\n", sector, name);
      ExitProgram(1);
    }
    if (k < 0) k = 0;
    sectors[count] = sector;
    types[count] = type;

    columns.assign(k, 0);
    StartList(file.f, line, pos);
    for (int16_t& c : columns) {
      if (NextInteger(c, file.f, line, pos) < 0) break;
      if (c < 1 || c > maxCoefficients) {
        CountFailureMessage();
        std::printf("Equation for sector %d in %s puts a coefficient in column %d,\n", sector, name,
                    c);
        std::printf("which is outside the coefficient matrix.\n");
      }
    }
    StartList(file.f, line, pos);
    NextFloat(rho[count], file.f, line, pos);
    for (int16_t c : columns) {
      float value = 0.0f;
      if (NextFloat(value, file.f, line, pos) < 0) break;
      if (c >= 1 && c <= maxCoefficients) coefficients[count][c] = value;
    }
  }
  return 0;
}

char Equation::type(int16_t i) const {
  return i >= 1 && i <= capacity ? types[i] : ' ';
}

int16_t Equation::sector(int16_t i) const {
  return i >= 1 && i <= capacity ? sectors[i] : 0;
}

const float* Equation::coefficientsOf(int16_t i) {
  if (i < 1 || i > capacity) {
    CountFailureMessage();
    std::printf("Illegal equation number %d. Returning first equation.\n", i);
    i = 1;
  }
  if (capacity < 1) return nullptr;
  return coefficients[i].data();
}

float Equation::coefficient(int16_t i, int c) const {
  return c <= maxCoefficients ? coefficients[i][c] : 0.0f;
}

float Equation::adjust(int16_t i, float predicted, float actual, float r) {
  float slotRho = std::fabs(r) > 1.0f ? rho[i] : r;
  int16_t t = currentYear;
  if (UseData == 'y' && t < firstYear) return actual;
  int16_t startYear = UseData == 'y' ? firstYear : FirstYear;
  if (t == startYear) {
    if (FinalPass == 'y') residual[i] = slotRho * (actual - predicted);
    return actual;
  }
  if (FinalPass != 'y') return predicted + residual[i];
  residual[i] = slotRho * residual[i];
  if (std::fabs(residual[i]) < 1.0e-8) residual[i] = 0.0f;  // float(1e-8) is below it
  return actual;
}

int16_t Equation::pcefunc() {
  int16_t t = currentYear;
  dpdis.at(t) = pdisinc.at(t) - pdisinc.at(t - 1);
  runAndFix(pce, [&](int16_t i, float* predicted) {
    if (types[i] != 'L') {
      CountFailureMessage();
      std::printf("Unknown equation type %c in pcefunc, category %d.\n", types[i], i);
      PauseOrQuit();
      return false;
    }
    *predicted =
        coefficient(i, 1) + coefficient(i, 2) * pdisinc.at(t) + coefficient(i, 3) * dpdis.at(t);
    return true;
  });
  return capacity;
}

int16_t Equation::importfunc(Vector& x) {
  int16_t t = currentYear;
  if (t < ForecastYear) return 0;
  runAndFix(im, [&](int16_t i, float* predicted) {
    if (types[i] != 'L') {
      CountFailureMessage();
      std::printf("Unknown equation type %c in importfunc, sector %d.\n", types[i], i);
      PauseOrQuit();
      return false;
    }
    *predicted = coefficient(i, 1) + coefficient(i, 2) * x[sectors[i]];
    return true;
  });
  return capacity;
}

template <typename Predict>
void Equation::runAndFix(Vector& target, Predict equation) {
  const int16_t t = currentYear;
  const bool final = FinalPass == 'y';
  const int16_t count = target.count;
  const bool undo = fixDelta.size() == static_cast<size_t>(count) + 1;
  // Elements 1..count of a vector that holds them all, as the model's do, are
  // reached without the check of each index; any other goes through it.
  float* held = target.firstIndex == 1 && target.held() == count ? target.elements.get() : nullptr;
  auto at = [&](int16_t k) -> float& {
    return held != nullptr && k >= 1 && k <= count ? held[k - 1] : target[k];
  };
  // Outside the final pass the vector goes back to the year's own values; in
  // the final pass it keeps the fixed ones, and the residuals are measured on
  // the year's own.
  if (undo && !final) {
    for (int16_t k = 1; k <= count; ++k) at(k) -= fixDelta[static_cast<size_t>(k)];
  }
  // An int counter: a 16-bit one would wrap before passing a capacity of 32767.
  for (int slot = 1; slot <= capacity; ++slot) {
    const int16_t i = static_cast<int16_t>(slot);
    float predicted = 0;
    if (!equation(i, &predicted)) continue;
    float& value = at(sectors[i]);
    float own = undo && final ? value - fixDelta[static_cast<size_t>(sectors[i])] : value;
    float adjusted = adjust(i, predicted, own, 2.0f);
    if (!final) value = adjusted;
  }
  if (final) {
    applyFixes(target, t, 0);
    return;
  }
  // The values before the fixes, in storage kept from call to call: the
  // import equations run at every output sweep.
  fixBefore.resize(static_cast<size_t>(count) + 1);
  for (int16_t k = 1; k <= count; ++k) fixBefore[static_cast<size_t>(k)] = at(k);
  applyFixes(target, t, 0);
  fixDelta.resize(fixBefore.size());
  for (int16_t k = 1; k <= count; ++k)
    fixDelta[static_cast<size_t>(k)] = at(k) - fixBefore[static_cast<size_t>(k)];
}
