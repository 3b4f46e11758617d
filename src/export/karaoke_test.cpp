// The word-timed exports against small fixtures, byte for byte.
#include <gtest/gtest.h>

#include "export/ass.h"
#include "export/text.h"
#include "store/project.h"
#include "support/fixtures.h"

namespace {

store::Project song() {
  auto p = store::parseProject(wordFixture("song.json"));
  EXPECT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->validLines());
  return *p;
}

}  // namespace

// Word tags before each word of a timed line; the other lines, and the
// translations, as in plain LRC.
TEST(KaraokeExports, EnhancedLRC) {
  store::Project p = song();
  EXPECT_EQ(exports::toELRC(p, true), wordFixture("song.elrc"));

  // Without word times the file is the plain LRC.
  for (store::Line& l : p.Lines) l.Words.clear();
  EXPECT_EQ(exports::toELRC(p, true, true), exports::toLRC(p, true, true));
}

// One event per line with a karaoke command before each word, the estimate
// where a line has no word times, and a line without an end shown until the
// next line starts (the last one until a few seconds later).
TEST(KaraokeExports, ASS) {
  EXPECT_EQ(exports::toASS(song()), wordFixture("song.ass"));
}

// Word times that do not fit the text (a record edited by hand) give way to
// the estimate rather than words without their own times.
TEST(KaraokeExports, WordTimesThatDoNotFitAreLeftOut) {
  store::Project p;
  p.Lines = {{10, 12, "a b", ""}};
  p.Lines[0].Words = {10};
  EXPECT_NE(exports::toELRC(p).find("[00:10.00]a b\n"), std::string::npos);
  std::string ass = exports::toASS(p);
  EXPECT_NE(ass.find(",,{\\k100}a {\\k100}b\n"), std::string::npos) << ass;
}
