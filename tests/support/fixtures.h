// Test fixtures kept as files under tests/fixtures and compiled into the
// test program (cmake/embed_fixtures.cmake), so that they travel with it.
#pragma once

#include <string_view>
#include <vector>

struct Fixture {
  std::string_view name;   // the file's name
  std::string_view bytes;  // its bytes, exactly
};

// tests/fixtures/lyrics: small lyric and subtitle files (also the import
// fuzz target's seeds), in name order.
const std::vector<Fixture>& lyricFixtures();

// The bytes of one of them; the test fails when there is no such file.
std::string_view lyricFixture(std::string_view name);

// tests/fixtures/words: word times and the rules the page applies too (the
// end rule, the doubt marks, the stanza pause), as tables that the page's
// tests read as well.
const std::vector<Fixture>& wordFixtures();
std::string_view wordFixture(std::string_view name);
