#include "align/pasted_lyrics.h"

#include <gtest/gtest.h>

namespace {

// A small song: two verses and a chorus.
const std::string kV1 = "הלילה יורד על העיר";
const std::string kV2 = "ואני הולך לבד";
const std::string kV3 = "שמעי את קולי קורא";
const std::string kV4 = "בואי אלי הביתה";
const std::string kC1 = "לה לה לה שירי איתי";
const std::string kC2 = "עד שיעלה השחר";

struct Want {
  double start, end;
  std::string text;
  bool check = false;
  std::string trans = "";
};

store::Line line(double start, double end, std::string text, std::string trans = "") {
  return store::Line{
      .Start = start, .End = end, .Text = std::move(text), .Trans = std::move(trans)};
}

void expectLines(const std::vector<store::Line>& got, const std::vector<Want>& want,
                 const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(what + ", line " + std::to_string(i + 1));
    EXPECT_EQ(got[i].Text, want[i].text);
    EXPECT_NEAR(got[i].Start, want[i].start, 1e-9);
    EXPECT_NEAR(got[i].End, want[i].end, 1e-9);
    EXPECT_EQ(got[i].Check, want[i].check);
    EXPECT_EQ(got[i].Trans, want[i].trans);
    if (i > 0) {
      EXPECT_GE(got[i].Start, got[i - 1].Start) << "a start went backwards";
    }
    EXPECT_GE(got[i].End, got[i].Start);
  }
}

}  // namespace

TEST(FitToLyrics, KeepsThePastedWordsWhateverTheAnswer) {
  struct Case {
    std::string what;
    std::vector<std::string> pasted;
    std::vector<store::Line> model;
    std::vector<Want> want;
  } cases[] = {
      {"exact",
       {kV1, kV2, kC1},
       {line(1, 4.5, kV1, "the night"), line(4.5, 8.2, kV2), line(8.6, 12.4, kC1)},
       {{1, 4.5, kV1, false, "the night"}, {4.5, 8.2, kV2}, {8.6, 12.4, kC1}}},
      // Seven words in the joined line: the first pasted line holds four.
      {"two lines merged",
       {kV1, kV2, kV3},
       {line(2, 9, kV1 + " " + kV2, "both"), line(9.5, 13, kV3, "call")},
       {{2, 6, kV1, true}, {6, 9, kV2, true}, {9.5, 13, kV3, false, "call"}}},
      {"a long line split in two",
       {kC1 + " " + kC2, kV4},
       {line(10, 13, kC1, "sing"), line(13, 15.5, kC2, "dawn"), line(16, 18, kV4)},
       {{10, 13, kC1, false, "sing"}, {13, 15.5, kC2, false, "dawn"}, {16, 18, kV4}}},
      // The pieces no longer hold the line's words: the split is undone.
      {"a split with a changed word",
       {kC1 + " " + kC2},
       {line(10, 13, kC1), line(13, 15.5, "עד שיבוא השחר")},
       {{10, 15.5, kC1 + " " + kC2}}},
      // The gap between the neighbours, shared by letters: 11 and 14.
      {"two lines dropped",
       {kV1, kV2, kV3, kV4},
       {line(0, 2, kV1), line(10, 12, kV4)},
       {{0, 2, kV1},
        {2, 2 + 8.0 * 11 / 25, kV2, true},
        {2 + 8.0 * 11 / 25, 10, kV3, true},
        {10, 12, kV4}}},
      {"a line dropped at each end",
       {kV1, kV2, kV3},
       {line(3, 6, kV2), line(6.5, 9, "שורה שלא נכתבה")},
       {{0, 3, kV1, true}, {3, 6, kV2}, {6, 10, kV3, true}}},
      // The last chorus, sung once more, has no pasted line.
      {"the chorus sung once more than pasted",
       {kC1, kV1, kV2, kC1},
       {line(1, 5, kC1), line(6, 9, kV1), line(9, 12, kV2), line(13, 17, kC1), line(18, 22, kC1)},
       {{1, 5, kC1}, {6, 9, kV1}, {9, 12, kV2}, {13, 17, kC1}}},
      {"a changed word",
       {kV3, kV4},
       {line(20, 23, "שמע את קולי קורא", "hear"), line(23, 26, "בואי אליי הביתה")},
       {{20, 23, kV3, false, "hear"}, {23, 26, kV4}}},
      {"added vowel marks and punctuation",
       {"הַלַּיְלָה יוֹרֵד, עַל הָעִיר!", "וַאֲנִי — הוֹלֵךְ לְבַד..."},
       {line(1, 4, "הלילה יורד על העיר."), line(4, 7, "\"ואני הולך לבד\"")},
       {{1, 4, "הַלַּיְלָה יוֹרֵד, עַל הָעִיר!"}, {4, 7, "וַאֲנִי — הוֹלֵךְ לְבַד..."}}},
      {"final letters",
       {"שלום עליכם מלאכי השלום", "מלך מלכי המלכים"},
       {line(2, 6, "שלומ עליכמ מלאכי השלומ"), line(6, 9, "מלכ מלכי המלכימ")},
       {{2, 6, "שלום עליכם מלאכי השלום"}, {6, 9, "מלך מלכי המלכים"}}},
      {"an answer in Latin transliteration",
       {kV1, kV2, kV3},
       {line(1, 4.5, "Halayla yored al ha'ir"), line(4.5, 8, "Va'ani holech levad"),
        line(8.6, 12, "Shim'i et koli kore")},
       {{0, 4, kV1, true}, {4, 8, kV2, true}, {8, 12, kV3, true}}},
      {"an empty answer", {kV1, kV2}, {}, {{0, 4, kV1, true}, {4, 8, kV2, true}}},
      // The second line's unpaired first words would put it before the first.
      {"starts kept in order",
       {"קו א", "זה ההוא עוד ב"},
       {line(0, 5, "ר ש ת א ב")},
       {{2, 4, "קו א", true}, {2, 5, "זה ההוא עוד ב", true}}},
  };
  for (const auto& c : cases) {
    expectLines(align::fitToLyrics(c.pasted, c.model), c.want, c.what);
  }
}

TEST(FitToLyrics, SplitPiecesKeepThePastedSpelling) {
  // Punctuation between the pieces stays with the piece before it.
  auto got = align::fitToLyrics({"Oh, my LOVE — stay; with me tonight!"},
                                {line(1, 2, "oh my love"), line(2, 4, "stay with me tonight")});
  expectLines(got, {{1, 2, "Oh, my LOVE —"}, {2, 4, "stay; with me tonight!"}}, "pieces");
  // A cut inside a hyphenated pair is not a cut between pieces.
  got = align::fitToLyrics({"rock-n-roll all night"},
                           {line(1, 2, "rock"), line(2, 4, "n roll all night")});
  expectLines(got, {{1, 4, "rock-n-roll all night"}}, "no cut inside a piece");
}

TEST(PastedLines, AsForTimingByHand) {
  struct Case {
    std::string lyrics;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {" \n\r\n\t", {}},
      {"one\r\ntwo\n\n  three  \n", {"one", "two", "three"}},
      {"\xEF\xBB\xBFשורה\n\xE3\x80\x80עוד שורה\xC2\xA0", {"שורה", "עוד שורה"}},
      {"a\rb", {"a\rb"}},  // a lone carriage return breaks no line
  };
  for (const auto& c : cases) EXPECT_EQ(align::pastedLines(c.lyrics), c.want) << c.lyrics;
}

TEST(LinesToStore, BlankLinesBeginStanzasAndTimesLandOnMilliseconds) {
  // Three pasted stanzas; the model split the chorus line in two and merged
  // the two verse lines into seven words shared over 7 s.
  std::string lyrics = kV1 + "\n" + kV2 + "\n\n\n" + kC1 + " " + kC2 + "\n \n" + kV4 + "\n";
  auto got = align::linesToStore(
      lyrics, {line(0, 7, kV1 + " " + kV2), line(10, 13, kC1), line(13, 15.5, kC2),
               line(16, 18, kV4)});
  std::vector<std::pair<std::string, bool>> stanzas;
  for (const auto& l : got) stanzas.emplace_back(l.Text, l.Stanza);
  EXPECT_EQ(stanzas, (std::vector<std::pair<std::string, bool>>{
                         {kV1, false}, {kV2, false}, {kC1, true}, {kC2, false}, {kV4, true}}));
  // 7 * 4 / 7 is 4 exactly; the interpolation of an uneven share is rounded.
  got = align::linesToStore(kV1 + "\n" + kV2, {line(0, 1, kV1 + " " + kV2)});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].End, 0.571);
  EXPECT_EQ(got[1].Start, 0.571);
}
