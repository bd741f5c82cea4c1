/*
 * Makes normal random deviates and adds them, shaped by a draw matrix, to regression coefficients.
 * System random values pass through a shuffle table in RAN0, are paired into normal deviates by
 * normalDeviate and reach the coefficients in drawCoefficients. The table and the spare deviate
 * are shared state, so results depend on the order of calls. SeedRandomDraws fixes the whole
 * sequence only when it is called before the first draw or after ResetRandomDraws.
 */
#include "optim/random_draws.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/exit_program.h"
#include "base/support.h"
#include "base/system_random.h"

namespace {

constexpr int kShuffleSlots = 97;

// RAN0's shuffle table. Slot 0 keeps the last value discarded while setting
// up and is never drawn from.
struct ShuffleState {
  int16_t seed = 0;  // negative: set up afresh on the next call
  int initialised = 0;
  float randRange = 0.0f;
  float shuffleTable[kShuffleSlots + 1] = {};
  float lastDraw = 0.0f;
  bool runSeedGiven = false;  // the first set-up seeds with runSeed, not seed
  uint32_t runSeed = 0;
};
ShuffleState shuffle;

struct PairState {
  float spareDeviate = 0.0f;
  int hasSpare = 0;
};
PairState pair;

// One more than the largest system value: the largest power of two that a
// 16-bit unsigned value holds, found by doubling until it overflows.
float RangeOfSystemValues() {
  uint16_t power = 2;
  uint16_t largest = power;
  // The power runs 2, 4, up to 32768; the next doubling wraps to 0 and ends the loop with 32768 in
  // largest.
  while (power != 0) {
    largest = power;
    power = static_cast<uint16_t>(power * 2);
  }
  return static_cast<float>(largest);
}

void SetUpShuffleTable() {
  bool first = shuffle.initialised == 0;
  shuffle.initialised = 1;
  shuffle.randRange = RangeOfSystemValues();
  if (first && shuffle.runSeedGiven) {
    seedSystem(shuffle.runSeed);
  } else {
    seedSystem(static_cast<uint32_t>(static_cast<int32_t>(shuffle.seed)));
  }
  // A seed that is not negative stops the next RAN0 call from setting up again.
  shuffle.seed = 1;
  for (int i = 0; i < kShuffleSlots; ++i)
    shuffle.shuffleTable[0] = static_cast<float>(nextSystem());
  for (int j = 1; j <= kShuffleSlots; ++j) {
    shuffle.shuffleTable[j] = static_cast<float>(nextSystem());
  }
  shuffle.lastDraw = static_cast<float>(nextSystem());
}

}  // namespace

float RAN0() {
  if (shuffle.seed < 0 || shuffle.initialised == 0) SetUpShuffleTable();
  // The last draw picks the next slot: 16384 of 32768 gives 48.5 and so slot 49. Draws below the
  // range keep the slot within 1..97.
  long double scaled = 97.0L * static_cast<long double>(shuffle.lastDraw) /
                       static_cast<long double>(shuffle.randRange);
  int j = 1 + static_cast<int>(scaled);
  if (j < 1 || j > kShuffleSlots) {
    std::printf("RAN0: This cannot happen.");
    j = j < 1 ? 1 : kShuffleSlots;
  }
  shuffle.lastDraw = shuffle.shuffleTable[j];
  // The slot is refilled only after its value has been taken, so each table value is used once.
  shuffle.shuffleTable[j] = static_cast<float>(nextSystem());
  return shuffle.lastDraw / shuffle.randRange;
}

bool AcceptPolarPair(float x, float y, float* r) {
  *r = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
  // Points outside the unit circle would spoil the distribution, and r = 0 would break the
  // logarithm and the division in normalDeviate.
  return *r < 1.0f && *r != 0.0f;
}

float normalDeviate() {
  if (pair.hasSpare == 1) {
    pair.hasSpare = 0;
    return pair.spareDeviate;
  }
  float x, y, r;
  do {
    x = 2.0f * RAN0() - 1.0f;
    y = 2.0f * RAN0() - 1.0f;
  } while (!AcceptPolarPair(x, y, &r));
  // As r is below 1 its logarithm is negative, which makes the root's argument positive: r = 0.25
  // gives f of about 3.33.
  float f = static_cast<float>(std::sqrt(-2.0 * static_cast<double>(safelog(r)) / r));
  pair.spareDeviate = x * f;
  pair.hasSpare = 1;
  return y * f;
}

void drawCoefficients(float* b, int16_t n, const RealMatrix& M) {
  if (n <= 0) return;
  std::unique_ptr<float[]> z(new (std::nothrow) float[static_cast<size_t>(n)]);
  if (z == nullptr) ExitProgram(9);
  // All deviates are drawn before any is used, because every coefficient combines the same vector
  // z. That gives the draws their correlation: b becomes b + M z.
  for (int i = 0; i < n; ++i) z[i] = normalDeviate();
  for (int j = 0; j < n; ++j) {
    for (int r = 0; r < n; ++r) {
      b[j] = static_cast<float>(static_cast<double>(M[j][r]) * z[r] + b[j]);
    }
  }
}

void SeedRandomDraws(uint32_t s) {
  seedSystem(s);
  // The seed is kept as well as applied, because the first set-up seeds the system generator
  // again.
  shuffle.runSeedGiven = true;
  shuffle.runSeed = s;
}

void ResetRandomDraws() {
  seedSystem(1);
  shuffle = ShuffleState();
  // A spare left from before would otherwise be the first deviate of the new sequence.
  pair = PairState();
}
