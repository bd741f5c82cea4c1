#include "store/declared_vars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "arrays/vorm.h"
#include "base/console.h"
#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/pauses.h"
#include "base/run_settings.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/year_transfer.h"

// The directory itself is a program-wide object (driver/program_objects.cpp);
// the calendar and the count are plain scalars.
int16_t matcount = 0;
int16_t vamFirstYear = 0;
int16_t vamLastYear = 0;
int16_t matReserved = 0;
int16_t currentYear = 0;
int16_t periodCount = 0;

void markUnloaded(int16_t seq) {
  if (seq < 0 || seq > matcount || seq >= kDirectorySize) return;
  matids[seq].loaded = 'n';
}

namespace {

// What a declared array's Unload does: for a number within 0..matcount its
// record is marked not loaded, and the call is reported on standard output.
void OnUnload(int16_t seq) {
  if (seq < 0 || seq > matcount) return;
  markUnloaded(seq);
  std::printf(arrays_msg::kUnload, seq, matcount);
}

// What a declared Vector's destruction does: its record is marked not loaded
// and no record keeps a pointer to its elements (a lag record shares them).
void OnUnbind(int16_t seq, const float* block) {
  if (seq < 0 || seq > matcount) return;
  markUnloaded(seq);
  if (block == nullptr) return;
  for (int k = 0; k < matcount && k < kDirectorySize; ++k) {
    if (matids[k].values == block) matids[k].values = nullptr;
  }
}

// Writes every declared model variable into the current year of the VAM file
// and every bound macro series to the macro bank (the save of PauseOrSave).
void SaveYearAndSeries() {
  writeYear(currentYear);
  storeAll();
}

}  // namespace

void RegisterDirectoryHooks() {
  SetUnloadObserver(&OnUnload);
  SetUnbindObserver(&OnUnbind);
  SetPauseSaveAction(&SaveYearAndSeries);
}

namespace {

// Refuses a name that does not fit a record's name field.
bool NameFits(const char* name) {
  if (std::strlen(name) <= static_cast<size_t>(kMatidNameMax)) return true;
  printf("The name %s is longer than %d characters and cannot be declared.\n", name, kMatidNameMax);
  return false;
}

void SetName(matid& rec, const char* name) {
  std::memset(rec.name, 0, sizeof rec.name);
  std::memcpy(rec.name, name, std::strlen(name));
}

// Counts the declaration just filled in; the 351st ends the program.
void CountDeclaration(const char* name) {
  ++matcount;
  if (matcount > kMaxDeclared) {
    printf("Maximum number of matrices (%d) exceeded on %s.\n", matcount, name);
    ExitProgram(1);
  }
}

// Whether `object` is already bound to a record of the directory: declaring
// it again would leave that record pointing at storage about to be replaced.
bool AlreadyDeclared(const vorm& object, const void* bound, const char* name) {
  if (object.seq < 0 || object.seq >= matcount) return false;
  const matid& rec = matids[object.seq];
  if (rec.vector != bound && rec.matrix != bound) return false;
  printf("Cannot declare %s: the object is declared already as %s.\n", name, rec.name);
  return true;
}

}  // namespace

int InitMat(VamFile& vam) {
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in call to InitMat.\r\n");
    return -1;
  }
  RegisterDirectoryHooks();
  vamFirstYear = static_cast<int16_t>(vam.firstYear);
  vamLastYear = static_cast<int16_t>(vam.lastYear);
  matcount = 0;
  matReserved = 0;
  for (auto& rec : matids) rec = matid();
  return 0;
}

int declareVector(Vector& vector, const char* name, char readFlag, char writeFlag) {
  RegisterDirectoryHooks();
  VamFile& vam = vamFiles[0];
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in Vector initialization.\r\n");
    return -1;
  }
  if (!NameFits(name) || AlreadyDeclared(vector, &vector, name)) return -1;
  int e = vam.find(name);
  if (e < 0) {
    CountFailureMessage();
    printf("No such vector as %s.\n", name);
    return -1;
  }
  int16_t rows = vam.rows[e];
  int16_t cols = vam.cols[e];
  if (rows >= 2 && cols >= 2) {
    printf("%s must be declared to be a matrix, not a vector.\n", name);
    return -1;
  }
  matid& rec = matids[matcount];
  rec.readFlag = readFlag;
  rec.writeFlag = writeFlag;

  vector.Release();
  vector.temporary = 'n';
  vector.setBounds(rows, cols, 1, 1);
  vector.count = static_cast<int16_t>(rows + cols - 1);
  vector.firstIndex = 1;
  if (vector.count < 0 || vector.count > Vector::kMaxCount) {
    printf("%dis an illegal number of elements for a vector.\n", vector.count);
    return -1;
  }
  if (vector.count > 0 && vector.allocateElements() != 0) {
    printf("Out of memory allocating %s.\n", name);
    return -1;
  }

  rec.bank = &vam;
  SetName(rec, name);
  rec.rows = rows;
  rec.cols = cols;
  vector.name = name;
  if (std::strcmp(name, "fix") == 0) fixVectorNumber = matcount;
  if (vam.types[e] == 'p' || vam.types[e] == 'P') {
    ConsolePrintf("Error: You are trying to declare a vector: %s.\r\n", name);
    ConsolePrintf("  In the Vam file it is a packed matrix!\r\n");
    PauseOrQuit();
    return -1;
  }
  rec.lags = vam.lags[e];
  rec.size = static_cast<int32_t>(rows) * cols;
  rec.position = vam.positions[e];
  rec.type = 'v';
  rec.rowTable = nullptr;
  rec.values = vector.elements.get();
  rec.vector = &vector;
  rec.matrix = nullptr;
  rec.packed = nullptr;
  rec.loaded = 'y';
  rec.lastDataYear = 0;
  vector.seq = matcount;
  CountDeclaration(name);
  vector.declared = 'y';
  vector.lastDataYear = 0;
  vector.arrayNumber = NextArrayNumber();
  return 0;
}

int declareMatrix(Matrix& matrix, const char* name, char readFlag, char writeFlag) {
  RegisterDirectoryHooks();
  VamFile& vam = vamFiles[0];
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in Vector initialization.\r\n");
    return -1;
  }
  if (!NameFits(name) || AlreadyDeclared(matrix, &matrix, name)) return -1;
  int e = vam.find(name);
  if (e < 0) {
    CountFailureMessage();
    printf("No such matrix as %s.\n", name);
    return -1;
  }
  if (vam.types[e] == 'v' && (vam.lags[e] & 0xff) == 0) {
    ConsolePrintf(
        "The vector %s does not have any lags!  Cannot be declared as a matrix.\n\r"
        "Change the value in the lags column and then remake your HIST.VAM file.\n\r",
        name);
    PauseOrQuit();
  }
  matid& rec = matids[matcount];
  rec.readFlag = readFlag;
  rec.writeFlag = writeFlag;
  matrix.temporary = 'n';

  rec.bank = &vam;
  SetName(rec, name);
  rec.rows = vam.rows[e];
  rec.cols = vam.cols[e];
  rec.lags = vam.lags[e];
  // Lagged values: rows 0..lags, each as long as the vector.
  int16_t shapeRows = rec.rows;
  int16_t shapeCols = rec.cols;
  int16_t firstRow = 1;
  if (rec.lags > 0) {
    shapeRows = static_cast<int16_t>(rec.lags + 1);
    shapeCols = rec.rows > rec.cols ? rec.rows : rec.cols;
    firstRow = 0;
  }
  if (vam.types[e] == 'p' || vam.types[e] == 'P') {
    ConsolePrintf("Error: You are trying to declare a matrix: %s.\r\n", name);
    ConsolePrintf("  In the Vam file it is a packed matrix!\r\n");
    PauseOrQuit();
    return -1;
  }
  rec.size = static_cast<int32_t>(rec.rows) * rec.cols;
  rec.position = vam.positions[e];
  rec.type = 'm';
  rec.values = nullptr;
  rec.rowTable = nullptr;
  rec.packed = nullptr;
  if (rec.lags > 0) {
    if (rec.rows > 1 && rec.cols > 1) {
      printf("Not prepared for lagged matrices like %s.\n", name);
      return -1;
    }
    rec.type = 'l';
    const matid* vectorRecord = nullptr;
    for (int k = 0; k < matcount && !vectorRecord; ++k) {
      if (std::strcmp(matids[k].name, name) == 0 && matids[k].type == 'v') {
        vectorRecord = &matids[k];
      }
    }
    if (!vectorRecord) {
      printf("The declaration of the lagged values of %s as a matrix must come after\n", name);
      printf("   the declaration as a vector.\n");
      ExitProgram(1);
    }
    rec.values = vectorRecord->values;
  }

  matrix.Release();
  matrix.setBounds(shapeRows, shapeCols, firstRow, 1);
  if (matrix.allocateRows() != 0) {
    printf("Out of memory assigning %s.\n", name);
    ExitProgram(1);
  }
  matrix.lastDataYear = 0;
  rec.lastDataYear = 0;
  rec.rowTable = &matrix.rowTable;
  rec.matrix = &matrix;
  rec.vector = nullptr;
  matrix.seq = matcount;
  rec.loaded = 'y';
  CountDeclaration(name);
  matrix.declared = 'y';
  matrix.name = name;
  return 0;
}
