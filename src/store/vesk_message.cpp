/*
 * Turns the numbered text lists into one array of slots per module, indexed by message number, and
 * answers lookups from those arrays. The constructor raises instanceCount and calls BuildTables
 * when tablesFilled is false; the destructor lowers the count and calls FreeTables at zero. An
 * index m means the same module in kModules and in tables, which is how lookup gets from a name to
 * its texts. MessageText passes on what lookup finds and turns a missing text into an empty
 * string.
 */
#include "store/vesk_message.h"

#include <cstring>

namespace {

// The number, not the place in the list, picks the slot, so numbers may have gaps. BuildTables
// indexes with it unchecked, so it must be at least 0 and below its module's size. If a number
// occurred twice, the later text would replace the earlier one.
struct Entry {
  int number;
  // A string literal that BuildTables copies. Many texts hold printf conversions, so changing one
  // means changing the arguments its callers pass, in number, order and type.
  const char* text;
};

// Bank commands: opening, titles, index files, writing series, data lines.
const Entry kBankTexts[] = {
    {0, "\r\nFormat is \r\nbank <filename>\r\n"},
    {1, "\r\nCannot open %s\r\nNo bank now assigned\r\n"},
    {2, "\r\n Cannot open index file %s\r\nNo bank now assigned\r\n"},
    {3, "\r\nTitle of assigned bank:\r\n%s"},
    {4, "\r\nBase year %d; first period covered %d"},
    {5, "\r\nMax observations per series %d.  "},
    {6, "Contains %d series.\r\n"},
    {7, "\r\nCannot position to write "},
    {8, "\r\nCannot write %s on %f"},
    {9, "\r\nNo room for any more variables in data bank\r\n"},
    {10, "\r\nSeries = %d; Characters in names = %d"},
    {11, " \r\nCannot fseek.\r\n"},
    {12, "\r\nCannot write index file.\r\n"},
    {13, "\r\nIndex file not written \r\n"},
    {14, "\r\nIndex file not written.\r\n"},
    {15, "\r\nCannot fseek.\r\n"},
    {16, "\r\nCannot read index file.\r\n"},
    {17, "\r\nIndex file not read \r\n"},
    {18, "\r\nIndex file not read.\r\n"},
    {19, "\r\nIndex file read.\r\n"},
    {20, "\r\nFormat is \r\nnewbank <filename>\r\n"},
    {21, "\r\nBank %s already exists.\r\n"},
    {22, "\r\nBase year, first period, observations per series: "},
    {23, "\r\nTitle of new bank: "},
    {24, "\r\nCannot open %s.\r\n"},
    {27, "\r\nNo bank assigned as %c.\r\n"},
    {28, "\r\nSeries %s not in bank.\r\n"},
    {29, "\r\nCannot read %s.\r\n"},
    {30, "\r\nSeries %s has frequency %d.\r\n"},
    {31, "\r\nFormat is \r\ndata <series> <date>\r\n"},
    {32, "\r\nDate before the first period of the bank.\r\n"},
    {33, "\r\nDate beyond the last period of the bank.\r\n"},
    {34, "\r\nToo many values on data line.\r\n"},
    {35, "\r\nBad number on data line: %s\r\n"},
    {36, "\r\nData line ends without ;\r\n"},
    {37, "\r\n%d values read for %s.\r\n"},
    {38, "\r\nFormat is \r\nstore <series>\r\n"},
    {39, "\r\nSeries %s stored.\r\n"},
    {40, "\r\nSeries %s replaced.\r\n"},
    {41, "\r\nCannot store %s.\r\n"},
    {42, "\r\nThe workspace holds no series %s.\r\n"},
    {43, "\r\nFormat is \r\ntitle <text>\r\n"},
    {44, "\r\nTitle too long; at most 79 characters.\r\n"},
    {45, "\r\nBank is read-only.\r\n"},
    {46, "\r\nBank closed.\r\n"},
    {47, "\r\nNo bank to close.\r\n"},
    {48, "\r\nFormat is \r\ndelete <series>\r\n"},
    {49, "\r\nSeries %s deleted.\r\n"},
    {50, "\r\nCannot delete %s.\r\n"},
    {51, "\r\nFormat is \r\nrename <old> <new>\r\n"},
    {52, "\r\nSeries %s renamed %s.\r\n"},
    {53, "\r\nBase year %d; first period covered %d."},
    {54, "\r\nFrequency of bank: %d.\r\n"},
    {55, "\r\nBank letter must be a to j.\r\n"},
    {56, "\r\nNo more banks can be assigned.\r\n"},
    {57, "\r\nBank %c now %s.\r\n"},
    {58, "\r\nCannot create %s.\r\n"},
    {59, "\r\nCannot create index file %s.\r\n"},
    {60, "\r\nNew bank %s created.\r\n"},
    {61, "\r\nObservations must be between 1 and %d.\r\n"},
    {62, "\r\nCannot read header of %s.\r\n"},
    {63, "\r\nCannot write header of %s.\r\n"},
    {64, "\r\nNo bank now assigned.\r\n"},
    {65, "\r\nThis bank assigned as bank: %c.\r\n"},
    {66, "\r\nBase year %d."},
    {67, "\r\nIllegal name: %s.\r\n"},
};

// General: memory, start-up menu, commands, brackets, dates, lags.
const Entry kGeneralTexts[] = {
    {0, "\r\nCore left %lu Core required %lu ."},
    {1, "\r\nNot enough memory.\r\n"},
    {2, "\r\nStart-up file %s not found.\r\n"},
    {3, "\r\nChoose: b bank, d data, l list, p print, q quit\r\n"},
    {4, "\r\nCommand: "},
    {5, "\r\nNot a Vesk command.\r\n"},
    {6, "\r\nCommand line too long.\r\n"},
    {7, "\r\nMissing argument.\r\n"},
    {8, "Missing bracket. "},
    {9, "Date must be a valid Vesk date. \r\n"},
    {10, "Missing right brace. \r\n"},
    {11, "Missing left brace. \r\n"},
    {12, "Lag too large. \r\n"},
    {13, "Lag must be an integer\r\n"},
    {21, "\r\nCannot open command file %s.\r\n"},
    {22, "\r\nEnd of command file.\r\n"},
    {23, "\r\nCommand files nested too deep.\r\n"},
    {24, "\r\nSeries %s not found.\r\n"},
    {25, "\r\nName too long: %s.\r\n"},
    {26, "\r\nFrequencies do not match.\r\n"},
    {27, "\r\nFirst date after last date.\r\n"},
    {28, "\r\nDates outside the range of the bank.\r\n"},
    {29, "\r\nRange set from %s to %s.\r\n"},
    {30, "\r\nNo range set.\r\n"},
    {31, "\r\nWorkspace full.\r\n"},
    {32, "\r\nOutput file %s opened.\r\n"},
    {33, "\r\nOutput file closed.\r\n"},
    {34, "\nArithmetic error in last operation. Do not trust result.\n"},
};

// Listing, printing and display commands, paging.
const Entry kListTexts[] = {
    {0, "\r\nFormat is \r\nlist <pattern>\r\n"},
    {1, "\r\nNo names match %s.\r\n"},
    {2, "\r\n%d names listed.\r\n"},
    {3, "\r\nFormat is \r\nprint <series> ...\r\n"},
    {4, "\r\nToo many series to print.\r\n"},
    {5, "\r\nCannot open print file %s.\r\n"},
    {7, "\r\nFormat is \r\nshow <series>\r\n"},
    {8, "\r\nNothing to show.\r\n"},
    {11, "=== more ===="},
    {12, "\r\nPage width %d.\r\n"},
    {13, "\r\nPage length %d.\r\n"},
    {14, "\r\nDecimals %d.\r\n"},
    {15, "\r\nField width %d.\r\n"},
    {16, "\r\nPaging off.\r\n"},
    {17, "\r === tap space bar for more; tap Esc to break ==="},
    {18, "\r\nPaging on.\r\n"},
    {20, "\r\nFormat is \r\ntype <file>\r\n"},
    {21, "\r\nCannot open %s for typing.\r\n"},
    {22, "\r\nEnd of %s.\r\n"},
    {23, "\r\nFormat is \r\nlook <series>\r\n"},
    {24, "\r\nSeries %s is empty.\r\n"},
    {26, "\r\nGrowth rates:\r\n"},
    {27, "\r\nLevels:\r\n"},
    {28, "\r\nDifferences:\r\n"},
    {29, "\r\nFormat is \r\nrange <first> <last>\r\n"},
    {30, "\r\nPrinting to %s.\r\n"},
    {31, "\r\nPrinting to the screen.\r\n"},
    {32, "\r\nFormat is \r\nwide on|off\r\n"},
    {33, "\r\nWide listing on.\r\n"},
    {34, "\r\nWide listing off.\r\n"},
    {35, "\r\nTable title: "},
    {36, "\r\nColumn heading: "},
    {37, "\r\nRow label: "},
    {38, "\r\nToo many columns.\r\n"},
    {39, "\r\nToo many rows.\r\n"},
    {40, "\r\nTable written to %s.\r\n"},
    {41, "\r\nCannot write table.\r\n"},
    {42, "\r\nFormat is \r\ntable <file>\r\n"},
    {43, "\r\nNo table defined.\r\n"},
    {44, "\r\nMissing values shown as %s.\r\n"},
    {45, "\r\nFormat is \r\nmissing <text>\r\n"},
    {46, "\r\nDate format %s.\r\n"},
    {47, "\r\nBad date format.\r\n"},
    {58, "\r\nScreen cleared.\r\n"},
    {59, "\r\nFormat is \r\ncls\r\n"},
    {60, "\r\nFormat is \r\nfind <pattern>\r\n"},
    {61, "\r\n%s found in bank %c.\r\n"},
    {62, "\r\n%s not found in any bank.\r\n"},
};

// Right-hand-side expressions and their functions.
const Entry kExpressionTexts[] = {
    {0, "error: missing )"},
    {1, "\r\nUnrecognized element in expression\r\n"},
    {2, "\r\nBad syntax in expression.\r\n"},
    {3, "\r\nFrequency conflict in expression.\r\n"},
    {5, "@ must be followed by function name"},
    {6, " %s is not a recognized function"},
    {7, "syntax error in @cum(output,input,spill)"},
    {8, "syntax error in @peak(output,input,spill)"},
    {9, "\r\n error in %s function \r\n"},
    {10, "Indicator shorter than source.\n"},
    {20, "\r\nExpression too long.\r\n"},
    {21, "\r\nToo many operands in expression.\r\n"},
    {22, "\r\nDivision by zero in expression.\r\n"},
    {23, "\r\nMissing value in expression.\r\n"},
    {24, "\r\nUnknown series %s in expression.\r\n"},
    {25, "\r\nExpression ends too early.\r\n"},
};

// Input end and memory allocation.
const Entry kUtilityTexts[] = {
    {0, "\r\nEnd of File on input.\r\n"},
    {1, "Not enough space for %s, %d to %d.\n"},
    {2, "Not enough space for %s, %d by %d.\n"},
    {3, "\r\nInput line too long.\r\n"},
};

// Graphs.
const Entry kGraphTexts[] = {
    {0, "\r\nFormat is \r\ngraph <series> ...\r\n"},
    {1, "\r\nNo graphics screen.\r\n"},
    {2, "\r\nNothing to graph.\r\n"},
    {3, "\n Too many series"},
    {4, "\r\nGraph title: "},
    {5, "\r\nVertical scale from %g to %g.\r\n"},
    {6, "\r\nBad scale.\r\n"},
    {7, "\r\nGraph saved as %s.\r\n"},
    {8, "\r\nCannot save graph.\r\n"},
    {9, "\r\nFormat is \r\nvscale <low> <high>\r\n"},
    {10, "\r\nAutomatic scale.\r\n"},
    {11, "\r\nLegend on.\r\n"},
    {12, "\r\nLegend off.\r\n"},
    {13, "\r\nGrid on.\r\n"},
    {14, "\r\nGrid off.\r\n"},
    {15, "\r\nTap a key to leave the graph.\r\n"},
    {16, "\r\nSeries %s has no values in range.\r\n"},
    {17, "\r\nBar graph.\r\n"},
    {18, "\r\nLine graph.\r\n"},
};

// Regression.
const Entry kRegressionTexts[] = {
    {0, "\r\nNot enough memory"},
    {1, "\r\nFormat is \r\nr <y> = <x1> ...\r\n"},
    {2, "Too much data\r\n"},
    {3, "Too many variables\r\n"},
    {4, "Matrix is singular\r\n"},
    {5, "Not enough observations\r\n"},
    {6, "\r\nDependent variable %s not found.\r\n"},
    {7, "\r\nIndependent variable %s not found.\r\n"},
    {8, "\r\nRegression range from %s to %s.\r\n"},
    {9, "\r\nSEE     = %12.4f"},
    {10, "\r\nRSQ     = %8.4f"},
    {11, "\r\nRBSQ    = %8.4f"},
    {12, "\r\nDW      = %8.4f"},
    {13, "\r\nRHO     = %8.4f"},
    {14, "\r\nObser   = %d from %s"},
    {15, "\r\nMAPE    = %8.2f"},
    {16, "\r\n   Variable      Reg-Coef   Mexval   Elas   NorRes     Mean\r\n"},
    {17, "\r\nCoefficients written to %s.\r\n"},
    {18, "\r\nCannot write coefficients.\r\n"},
    {19, "\r\nFormat is \r\ncon <weight> <value> = <coefficients>\r\n"},
    {20, "\r\nToo many constraints.\r\n"},
    {21, "\r\nConstraint ignored.\r\n"},
    {22, "\r\nFormat is \r\nlim <first> <last>\r\n"},
    {23, "\r\nLimits outside the data.\r\n"},
    {24, "\r\nFitted values stored as %s.\r\n"},
    {25, "\r\nResiduals stored as %s.\r\n"},
    {26, "\r\nFormat is \r\ncatch <file>\r\n"},
    {27, "\r\nCannot open catch file %s.\r\n"},
    {28, "\r\nCatch file closed.\r\n"},
    {29, "\r\nTitle of regression: "},
    {30, "\r\nMissing value in regression range.\r\n"},
    {31, "\r\nRegression done.\r\n"},
};

// One module: its name, table size and texts, in build and search order.
struct Module {
  // The key that lookup compares letter for letter. It has to be unique, since the first match
  // ends the search.
  const char* name;
  // Slots in the table, and the upper bound for lookup. It must exceed the highest number in
  // texts: msgbk has 70 slots and ends at 67, so 68 and 69 are valid slots without a text and 70
  // is refused.
  int size;
  const Entry* texts;
  // Entries in the list, not slots: msgutil has 4 entries for 10 slots.
  size_t textCount;
};

// Taking the list as a reference to an array lets the compiler deduce N, so the entry count
// follows when a text is added. The size is given by hand and has to be raised when a new number
// reaches it.
template <size_t N>
constexpr Module MakeModule(const char* name, int size, const Entry (&texts)[N]) {
  return Module{name, size, texts, N};
}

// Initialised from constant expressions, so it is ready before the constructor of a program-wide
// object runs. A VeskMessage in another source file may be constructed before ProgramMessages and
// then builds the tables from here.
const Module kModules[] = {
    MakeModule("msgbk", 70, kBankTexts),       MakeModule("msgvesk", 45, kGeneralTexts),
    MakeModule("msglsc", 80, kListTexts),      MakeModule("msgrhs", 40, kExpressionTexts),
    MakeModule("msgutil", 10, kUtilityTexts),  MakeModule("msgbpl", 35, kGraphTexts),
    MakeModule("msgrc", 35, kRegressionTexts),
};
constexpr int kModuleCount = sizeof kModules / sizeof kModules[0];

// The class-wide tables. They are plain pointers, owned by the instance
// count: program-wide instances in other files are destroyed in an unknown
// order relative to this file's statics, so the tables must not have a
// destructor of their own.
VeskMsg* tables[kModuleCount];
// This flag and instanceCount start from constants too, so a count made before this file's own
// objects are constructed is not reset afterwards.
bool tablesFilled = false;
// Copying is deleted in the class, so each rise in the constructor has one matching fall in the
// destructor.
int instanceCount = 0;

// Allocates an array of empty slots per module, then copies the listed texts in. It overwrites the
// pointers in tables without freeing them, so it may run only while they are null; the
// constructor's test of tablesFilled keeps to that.
void BuildTables() {
  for (int m = 0; m < kModuleCount; ++m) {
    tables[m] = new VeskMsg[static_cast<size_t>(kModules[m].size)];
    for (size_t i = 0; i < kModules[m].textCount; ++i) {
      // The list of msgbk jumps from 24 to 27, so i = 25 fills slot 27, and slots 25 and 26 stay
      // without a text.
      tables[m][kModules[m].texts[i].number].set(kModules[m].texts[i].text);
    }
  }
  tablesFilled = true;
}

// Puts the pointers and the flag back to their state at program start, so that a VeskMessage
// constructed later builds the tables again.
void FreeTables() {
  // The loop variable is a reference so that the null below is stored in tables itself and not in
  // a copy of the pointer.
  for (VeskMsg*& table : tables) {
    delete[] table;
    // lookup tests for this null, so a call after the last instance is gone gets nullptr instead
    // of reading freed memory.
    table = nullptr;
  }
  tablesFilled = false;
}

}  // namespace

// Holds one count from its construction until the program ends, so shorter-lived instances cannot
// bring the count to zero in between.
VeskMessage ProgramMessages;

VeskMessage::VeskMessage() {
  ++instanceCount;
  // With two instances, the first finds the flag false and builds; the second only takes the count
  // from 1 to 2.
  if (!tablesFilled) BuildTables();
}

VeskMessage::~VeskMessage() {
  // The count falls before the test: of two instances, the first destroyed leaves 1 and the tables
  // stay, the second leaves 0 and frees them. Which of them goes first makes no difference.
  if (--instanceCount == 0) FreeTables();
}

const char* VeskMessage::lookup(const char* module, int number) {
  // strcmp needs a valid string, so a null name is turned away before the search.
  if (module == nullptr) return nullptr;
  for (int m = 0; m < kModuleCount; ++m) {
    if (strcmp(module, kModules[m].name) != 0) continue;
    // These tests must come before the indexing below, because a table is a raw array without
    // bounds of its own. For msgutil, with 10 slots, 0 to 9 pass and 10 or -1 gives nullptr.
    if (tables[m] == nullptr || number < 0 || number >= kModules[m].size) return nullptr;
    const VeskMsg& entry = tables[m][number];
    // The pointer refers to the string held in the slot. Callers must not free it, and it is
    // invalid once the tables are freed or the slot is set again.
    return entry.text ? entry.text->c_str() : nullptr;
  }
  return nullptr;
}

int VeskMessage::instances() {
  return instanceCount;
}
bool VeskMessage::filled() {
  return tablesFilled;
}

// Callers can hand the result to a printing function without testing for null.
// MessageText("msgutil", 4) is "" because that slot has no text; code that must tell a missing
// text from an empty one needs lookup.
const char* MessageText(const char* module, int number) {
  const char* text = VeskMessage::lookup(module, number);
  return text ? text : "";
}
