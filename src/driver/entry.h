// The program's entry point.
#pragma once

// Runs Kivo with the command line; returns the exit status.
int KivoMain(int argc, char** argv);
