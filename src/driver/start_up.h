// The start-up sequence of a run.
#pragma once

// Reads the run configuration and opens every store of the run, in order.
// Returns 0 when the run can proceed, -1 when it cannot (the configuration
// file or the VAM file could not be opened). Errors inside the files end the
// program where they are found. The stores are opened as their working
// copies (see run_stores.h): a start-up that stops leaves every file as it was.
// The reading steps are those of start_up_reading.h; between them it writes the
// working copies, the run record's "before", the titles of the VAM file and
// the macro bank, and the groups file when there is none.
int StartUp();

// The reading steps alone, for a run that only reads (--eval): every store
// opened for reading, nothing written at all.
int ReadOnlyStartUp();

// The built-in defaults of the run settings and the driver's scalars.
void SetDefaults();

// Masks every floating-point exception, so that a division by zero gives an
// infinity and an invalid operation a NaN and the run goes on.
void MaskFloatingPointExceptions();

// Installed as the new-handler: prints what ran out and what to do, then the
// out-of-memory warning, on standard output, and ends the program with exit
// status 1.
[[noreturn]] void OutOfMemoryHandler();
