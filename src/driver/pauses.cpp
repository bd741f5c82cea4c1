#include "driver/pauses.h"

#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "store/declared_vars.h"
#include "store/tseries.h"

namespace {

constexpr int kEsc = 27;

// Waits for one key; an extended key (0 and its scan code) counts as one.
int WaitKey(const char* prompt) {
  std::fflush(stdout);
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  int key = TheConsole().ReadKey();
  if (key == 0) TheConsole().ReadKey();
  return key;
}

// Writes every declared model variable into the current year of the VAM file
// and every bound macro series to the macro bank.
void SaveYearAndSeries() {
  writeYear(currentYear);
  storeAll();
}

}  // namespace

void PauseOrQuit() {
  if (WaitKey("\nTap a key to continue.  ESC to exit.") == kEsc) std::exit(1);
}

void PauseOrSave() {
  if (WaitKey("\nTap a key to continue.  ESC to exit.") != kEsc) return;
  if (WaitKey("\nWould you like to save vector and macro data?") == 'y') SaveYearAndSeries();
  std::exit(1);
}

void OutOfMemory(const char* place) {
  if (place != nullptr && place[0] != '\0') {
    std::printf("Out of memory at %s.\n", place);
  } else {
    std::printf("Out of memory.\n");
  }
  std::exit(1);
}
