/*
 * Finds an embedded fixture by name; an unknown name marks the running test as failed but lets it
 * continue with an empty view.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

std::string_view find(const std::vector<Fixture>& all, std::string_view name) {
  for (const Fixture& f : all) {
    if (f.name == name) return f.bytes;
  }
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

}  // namespace

std::string_view lyricFixture(std::string_view name) { return find(lyricFixtures(), name); }

std::string_view wordFixture(std::string_view name) { return find(wordFixtures(), name); }
