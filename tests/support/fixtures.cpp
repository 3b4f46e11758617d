#include "support/fixtures.h"

#include <gtest/gtest.h>

std::string_view lyricFixture(std::string_view name) {
  for (const Fixture& f : lyricFixtures()) {
    if (f.name == name) return f.bytes;
  }
  ADD_FAILURE() << "no fixture " << name;
  return {};
}
