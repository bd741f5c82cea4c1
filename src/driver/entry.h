// The program's entry point.
#pragma once

#include <string>

// The program's version, shown by `kivo --version` and kept in the run record.
inline constexpr const char* kKivoVersion = "0.9.0";

// Exit status of a `--strict` run that completed but printed failure messages.
inline constexpr int kStrictFailureStatus = 5;

// Runs Kivo with the command line; returns the exit status (0 for a completed
// run).
int KivoMain(int argc, char** argv);

// The wall clock of the time report, in whole seconds. Tests install their
// own; nullptr restores the system clock.
using WallClock = long (*)();
void SetWallClock(WallClock clock);

// The default configuration file of a program started as `program`: its base
// name without directory and extension, with ".cfg" ("/usr/bin/kivo" gives
// "kivo.cfg").
std::string DefaultConfigName(const char* program);
