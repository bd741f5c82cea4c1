// The directory of declared model variables and the model calendar.
//
// Declaring a variable binds an in-memory Vector or Matrix to the VAM file
// entry of the same name and fills the next `matid` record; the year transfer
// (store/year_transfer.h) then moves every declared variable between memory
// and the VAM file, one seek and one read or write per record and year.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataBank;
class VamFile;
class Vector;
class Matrix;

// At most this many variables can be declared; the directory has one record more.
constexpr int16_t kMaxDeclared = 350;
constexpr int kDirectorySize = 351;
// Longest name a record holds (its field is 20 characters, zero-terminated).
constexpr int kMatidNameMax = 19;

// One record of the directory.
class matid {
 public:
  char name[kMatidNameMax + 1] = {};
  DataBank* bank = nullptr;  // the VamFile the variable belongs to
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t lags = 0;
  char type = 0;       // 'v' vector, 'm' matrix, 'l' lagged values of a vector
  char writeFlag = 0;  // 'n' never written, else written every year
  char readFlag = 0;   // 'n' never, 'i' first year only, 'a' while data last, else every year
  char loaded = 'n';   // 'y' once declared, 'n' after Unload
  int16_t lastDataYear = 0;
  int32_t position = 0;     // place in a year's record, in values
  int32_t size = 0;         // rows * cols
  float* values = nullptr;  // a vector's elements; for 'l' those of the vector it lags
  std::vector<float*>* rowTable = nullptr;  // a matrix's rows
  Vector* vector = nullptr;
  Matrix* matrix = nullptr;    // for 'l' the matrix of lag rows 0..lags
  void* packed = nullptr;      // kept empty
  std::string packedFileName;  // never set
};

// Program-wide: defined with the other program-wide objects in creation order.
extern matid matids[kDirectorySize];
extern int16_t matcount;
extern int16_t vamFirstYear;
extern int16_t vamLastYear;
extern int16_t matReserved;  // set to 0 by InitMat, not read
extern int16_t currentYear;
// The evaluation context's series length: periods from the macro bank's start
// date to the year being read, plus 1 (0 without a macro bank). Set by readYear.
extern int16_t periodCount;

// Marks record `seq` not loaded, so readYear skips it. Used by Unload when a
// declared Matrix is destroyed; a `seq` outside 0..matcount is ignored.
void markUnloaded(int16_t seq);

// Lets the arrays and the pauses call back into the directory: a declared array
// that is destroyed takes its record out of the year transfer (markUnloaded),
// and PauseOrSave's 'y' writes the current year and the macro series. InitMat
// and the declarations register them.
void RegisterDirectoryHooks();

// Sets the calendar from the VAM file and empties the directory. 0, or -1 when
// the file is not open.
int InitMat(VamFile& vam);
// Declare against the run's VAM file (vamFiles[0]). 0 or -1.
int declareVector(Vector& vector, const char* name, char readFlag, char writeFlag);
// A matrix, or (for an entry with lags) the lagged values of a declared vector.
int declareMatrix(Matrix& matrix, const char* name, char readFlag, char writeFlag);
