/*
 * Passes the command line to KivoMain, whose result becomes the exit status.
 */
#include "driver/entry.h"

int main(int argc, char** argv) {
  return KivoMain(argc, argv);
}
