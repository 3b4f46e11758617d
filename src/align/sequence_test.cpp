#include "align/sequence.h"

#include <gtest/gtest.h>

namespace {

using align::kNoMatch;

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

TEST(MatchWords, PairsInOrderPreferringRuns) {
  constexpr size_t x = kNoMatch;
  struct Case {
    const char* what;
    std::string a, b;
    std::vector<size_t> want;
  } cases[] = {
      {"same", "a b c", "a b c", {0, 1, 2}},
      {"nothing shared", "a b", "c d", {x, x}},
      {"one side empty", "a b", "", {x, x}},
      {"a word changed", "a b c", "a q c", {0, x, 2}},
      {"a word added", "a b c", "a b z c", {0, 1, 3}},
      // "the" of the dropped line would pair as well as the one in its own
      // line; the run of the line it belongs to wins.
      {"a stray word stays out of the run",
       "hello there i love the night the sun is up",
       "hello there the sun is up",
       {0, 1, x, x, x, x, 2, 3, 4, 5}},
      // Sung twice, written once: the pair continues the run into "z".
      {"a repeat", "a b z", "a b a b z", {2, 3, 4}},
      {"a run wins over scattered pairs", "hey hey", "hey you hey hey", {2, 3}},
      {"crossing pairs are not made", "a b", "b a", {x, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(align::matchWords(split(c.a), split(c.b)), c.want) << c.what;
  }
}

TEST(MatchWords, BandGivesTheSameAnswerOnLongTexts) {
  // Two thousand words against a copy with words changed, dropped and added:
  // searching a narrow band finds what the whole grid finds.
  std::vector<std::string> a, b;
  for (int i = 0; i < 2000; i++) {
    std::string w = "w" + std::to_string(i % 97);
    a.push_back(w);
    if (i % 50 == 7) continue;                 // dropped
    b.push_back(i % 31 == 3 ? "changed" : w);  // changed
    if (i % 70 == 9) b.push_back("added");     // added
  }
  auto full = align::matchWords(a, b);
  auto banded = align::matchWords(a, b, 2001 * 64);
  EXPECT_EQ(banded, full);
  size_t paired = 0, last = 0;
  for (size_t k : full) {
    if (k == kNoMatch) continue;
    EXPECT_TRUE(paired == 0 || k > last);
    paired++;
    last = k;
  }
  EXPECT_GT(paired, 1850u);
}

TEST(MatchWords, LopsidedLengthsFinish) {
  // Far more words on one side than the cells allow for a full grid: every
  // word of the short side still finds a partner, in order.
  std::vector<std::string> a(3, "la"), b(200000, "la");
  for (auto m : {align::matchWords(a, b, 1000), align::matchWords(b, a, 1000)}) {
    std::vector<size_t> paired;
    for (size_t k : m) {
      if (k != kNoMatch) paired.push_back(k);
    }
    ASSERT_EQ(paired.size(), 3u);
    EXPECT_TRUE(paired[0] < paired[1] && paired[1] < paired[2]);
  }
}
