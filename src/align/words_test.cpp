/*
 * Checks the comparison keys and the cutting of lines into words. The first test runs a table of
 * single spellings through `wordKey`; the second cuts whole lines with `wordsOf`, reading just the
 * keys through a small helper, then looks at piece numbers, pieces and letter counts.
 */
#include "align/words.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> keys(std::string_view line) {
  std::vector<std::string> out;
  for (const auto& w : align::wordsOf(line)) out.push_back(w.key);
  return out;
}

}  // namespace

TEST(WordKey, SpellingsOfOneWordMeet) {
  struct Case {
    std::string word, key;
  } cases[] = {
      {"Hello", "hello"},
      {"ÉCOLE", "école"},
      {"ŁÓDŹ", "łódź"},
      {"ΣΟΦΟΣ", "σοφοσ"},
      {"ΣΟΦΌΣ", "σοφόσ"},
      {"σοφός", "σοφόσ"},
      {"МОСКВА", "москва"},
      {"don't!", "dont"},
      {"“quoted”…", "quoted"},
      {"שָׁלוֹם,", "שלומ"},       // vowel marks and a comma; final mem
      {"בְּרֵאשִׁ֖ית", "בראשית"},    // with a cantillation mark
      {"ך ם ן ף ץ", "כמנפצ"},  // finals as ordinary letters (spaces are punctuation here)
      {"צ'יפס", "ציפס"},
      {"צ׳יפס", "ציפס"},           // geresh
      {"צה״ל", "צהל"},             // gershayim
      {"\u200Fשיר\u200E", "שיר"},  // direction marks
      {"...", ""},
      {"♪", ""},
      {"42", "42"},
      {"a\xFF!", "a\xFF"},  // not UTF-8: kept as it is
  };
  for (const auto& c : cases) EXPECT_EQ(align::wordKey(c.word), c.key) << c.word;
}

TEST(WordsOf, PiecesAndWords) {
  EXPECT_EQ(keys("  Rock-n-Roll,\tall  NIGHT "),
            (std::vector<std::string>{"rock", "n", "roll", "all", "night"}));
  EXPECT_EQ(keys("כל־הלילה — עד הבוקר"), (std::vector<std::string>{"כל", "הלילה", "עד", "הבוקר"}));
  EXPECT_EQ(keys(" \u3000 "), std::vector<std::string>{});
  auto words = align::wordsOf("Oh, — my-love");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].piece, 0u);
  // The lone dash is piece 1 and gives no word, so the numbers jump from 0 to 2; both halves of
  // "my-love" share piece 2.
  EXPECT_EQ(words[1].piece, 2u);
  EXPECT_EQ(words[2].piece, 2u);
  EXPECT_EQ(align::piecesOf("Oh, — my-love"),
            (std::vector<std::string_view>{"Oh,", "—", "my-love"}));
  // Two letters in each word: the vowel marks, the comma and the exclamation mark are gone from
  // the keys before counting.
  EXPECT_EQ(align::letterCount(align::wordsOf("אָב, אֵם!")), 4u);
}
