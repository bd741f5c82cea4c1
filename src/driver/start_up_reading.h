// The steps of the start-up that only read: the run configuration, the VAM
// file, the variable directory, the fix banks, the titles, the groups and the
// macro bank. None writes a file; the start-up of a run (start_up.cpp) puts
// the steps that write between them.
#pragma once

class VamFile;

// Installs the out-of-memory handler, sets the defaults, reads the run
// configuration and clears the screen. 0, or -1 when the configuration file
// cannot be used (no other file is open yet).
int ReadRunConfiguration();

// Opens the run's VAM file, for reading only when `readOnly`. 0, or -1 (said)
// when it cannot be opened.
int OpenRunVamFile(VamFile& vam, bool readOnly);

// The directory of declared variables, the vector fix bank and the sector
// titles, from the open VAM file.
void ReadModelDirectory(VamFile& vam);

// Loads the groups file when it is there; true when it was.
bool LoadGroupsIfThere();
// Lets the vector fix bank's group fixes find their groups.
void ResolveFixGroups();

// Opens the named macro bank, for reading only when `readOnly`, and sets the
// bank start dates. 0, or -1 (said) when the bank cannot be used.
int OpenMacroBank(bool readOnly);

// Binds the model's series to the open macro bank and loads the macro fixes.
void BindMacroSeriesAndFixes();
