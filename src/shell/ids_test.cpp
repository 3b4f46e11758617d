/*
 * Covers the accepted form of identifiers, the shape and variety of generated ones, and the order
 * in which free file names are tried, using real files in a temporary home.
 */
#include "shell/ids.h"

#include <set>

#include <gtest/gtest.h>

#include "support/temp_home.h"

// Tries both sides of each length limit (7 and 8, 40 and 41). The entry with an embedded NUL gives
// its length, 9, because the literal alone would end at the NUL and be refused for its length of
// 4, not for the character.
TEST(ValidID, BoundsAndCharacters) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"0123abcd", true},
      {"0123abc", false},
      {std::string(40, 'f'), true},
      {std::string(41, 'f'), false},
      {"0123ABCD", false},
      {"0123abcg", false},
      {"0123 abcd", false},
      {"0123.abcd", false},
      {"0123/abcd", false},
      {"0123\\abcd", false},
      {"..123abcd", false},
      {"0123abcd\xd7\x90", false},
      {std::string("0123\0abcd", 9), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::validID(c.id), c.ok) << c.id;
}

TEST(NewID, SixteenHexAllDifferent) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) {
    std::string id = shell::newID();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_TRUE(shell::validID(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a repeated identifier would leave fewer entries.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(NewToken, FortyEightLowerHex) {
  std::string t = shell::newToken();
  ASSERT_EQ(t.size(), 48u);
  EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(t, shell::newToken());
}

TEST(UniquePath, TakesTheFirstFreeCandidate) {
  TempHome home;
  std::string dir = home / "out";
  EXPECT_EQ(shell::uniquePath(dir, "x", ".srt"), dir + "/x.srt");

  // A taken "(2)" does not matter while the plain name is free.
  writeTestFile(dir + "/x (2).srt", "");
  EXPECT_EQ(shell::uniquePath(dir, "x", ".srt"), dir + "/x.srt");

  // Now the plain name and "(2)" are both taken, which leads to "(3)".
  writeTestFile(dir + "/x.srt", "");
  EXPECT_EQ(shell::uniquePath(dir, "x", ".srt"), dir + "/x (3).srt");
}

TEST(UniquePath, AllTakenGivesTheLastCandidate) {
  TempHome home;
  std::string dir = home / "out";
  writeTestFile(dir + "/x.srt", "");
  for (int n = 2; n <= 999; n++) writeTestFile(dir + "/x (" + std::to_string(n) + ").srt", "");
  EXPECT_EQ(shell::uniquePath(dir, "x", ".srt"), dir + "/x (999).srt");
}
