// The check of a fuzz target: an invariant that does not hold prints what
// broke and aborts, which libFuzzer (and the replay driver's caller) reports
// as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                        \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, \
                   what, #cond);                                                     \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
