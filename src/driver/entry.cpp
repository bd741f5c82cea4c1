#include "driver/entry.h"

#include <cstdio>

int KivoMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("Config file: kivo.cfg\n");
  return 0;
}
