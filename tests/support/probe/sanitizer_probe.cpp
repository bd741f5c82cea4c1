// Makes one sanitizer report (a signed overflow) and then ends with status 1,
// as the programs do on a fatal error: the tests check that such a report
// fails a test whose child was expected to end with 1.
#include <climits>
#include <cstdio>

int main(int argc, char**) {
  int big = INT_MAX - 1 + argc;  // INT_MAX, not known to the compiler
  std::printf("%d\n", big + argc);
  return 1;
}
