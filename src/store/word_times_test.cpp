#include "store/word_times.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/rule_tables.h"

namespace {

store::Line line(double start, double end, std::string text, std::vector<double> words,
                 bool check = false) {
  store::Line l{start, end, std::move(text), "", check};
  l.Words = std::move(words);
  return l;
}

}  // namespace

TEST(WordTimes, WordsAreRunsBetweenWhiteSpace) {
  struct Case {
    std::string text;
    std::vector<std::string_view> words;
  } cases[] = {
      {"", {}},
      {" \t\u00a0", {}},
      {"שלום", {"שלום"}},
      {"  a,  b\t\tc\n", {"a,", "b", "c"}},
      {"כל־הלילה שר", {"כל־הלילה", "שר"}},
      {"rock-n-roll \u3000 ok", {"rock-n-roll", "ok"}},
      {"a\xff b", {"a\xff", "b"}},  // a stray byte belongs to its word
  };
  for (const auto& c : cases) EXPECT_EQ(store::lineWords(c.text), c.words) << c.text;
}

// Lines 1 and 2 of a song; the first has three words, starts at 10 and ends
// at 12, the second starts at 13.
TEST(WordTimes, ValidLinesChecksThem) {
  const std::string bad1 = "זמני המילים בשורה 1 לא תקינים";
  struct Case {
    const char* what;
    store::Line first;
    std::string error;  // "" passes
  } cases[] = {
      {"none", line(10, 12, "שלום לך עולם", {}), ""},
      {"one per word", line(10, 12, "שלום לך עולם", {10, 10.5, 11}), ""},
      {"one per word, marked for checking", line(10, 12, "שלום לך עולם", {10, 10.5, 11}, true),
       ""},
      {"words at the same time", line(10, 12, "שלום לך עולם", {10, 10, 10}), ""},
      {"the last at the end", line(10, 12, "שלום לך עולם", {10, 11, 12}), ""},
      {"in the pause before the next line", line(10, 12, "שלום לך עולם", {10, 11, 13}), ""},
      {"an end before the start: up to the next line", line(10, 5, "שלום לך עולם", {10, 11, 12.5}),
       ""},
      {"white space around the words", line(10, 12, "  a \t b  ", {10, 11}), ""},
      {"too few", line(10, 12, "שלום לך עולם", {10, 11}), bad1},
      {"too few, marked for checking", line(10, 12, "שלום לך עולם", {10, 11}, true), bad1},
      {"too many", line(10, 12, "שלום לך עולם", {10, 10.5, 11, 11.5}), bad1},
      {"words for an empty text", line(10, 12, " ", {10}), bad1},
      {"the first after the start", line(10, 12, "שלום לך עולם", {10.1, 10.5, 11}), bad1},
      {"the first before the start", line(10, 12, "שלום לך עולם", {9.9, 10.5, 11}), bad1},
      {"going backwards", line(10, 12, "שלום לך עולם", {10, 11, 10.5}), bad1},
      {"past the next line's start", line(10, 12, "שלום לך עולם", {10, 11, 13.01}), bad1},
      {"the other limits come first", line(-1, 12, "שלום", {-1}), "שורה לא תקינה"},
  };
  for (const auto& c : cases) {
    store::Project p;
    p.Lines = {c.first, line(13, 14, "next", {})};
    auto r = p.validLines();
    EXPECT_EQ(r ? "" : r.error().message, c.error) << c.what;
  }

  // The last line has no next line: its words end at its end. The message
  // names the line.
  store::Project p;
  p.Lines = {line(1, 2, "a", {1}), line(3, 4, "b c", {3, 4})};
  EXPECT_TRUE(p.validLines());
  p.Lines[1].Words = {3, 4.01};
  EXPECT_EQ(p.validLines().error().message, "זמני המילים בשורה 2 לא תקינים");
}

// The validity table is the page's too: what the page saves for a line (its
// times held to the line) must be what the server takes.
TEST(WordTimes, ValidityTable) {
  for (const auto& c : ruleCases("word_times_valid.json")) {
    std::string what = c["what"];
    std::vector<store::Line> lines = tableLines(c["lines"]);
    EXPECT_EQ(store::wordTimeLimit(lines, 0), c["limit"].get<double>()) << what;
    EXPECT_EQ(store::validWordTimes(lines, 0), c["valid"].get<bool>()) << what;
    if (c["saved"].is_null()) continue;
    lines[0].Words = c["saved"].get<std::vector<double>>();
    EXPECT_TRUE(store::validWordTimes(lines, 0)) << what << ": the times the page saves";
  }
}

// The table is shared with the page's tests: tests/fixtures/words.
TEST(WordTimes, EstimateTable) {
  auto table = nlohmann::json::parse(wordFixture("estimate.json"));
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    std::string what = c["what"];
    auto got = store::estimateWordTimes(c["text"].get<std::string>(), c["start"].get<double>(),
                                        c["end"].get<double>());
    EXPECT_EQ(got, c["words"].get<std::vector<double>>()) << what;
  }
}

// Over a line: its end, else the next line's start; what comes out always
// passes the checks.
TEST(WordTimes, EstimateOfALine) {
  std::vector<store::Line> lines = {
      line(0, 2, "ab cd", {}),
      line(2, 1, "ab cd", {}),      // an end before its start: up to the next line
      line(6, 6, "שלום עולם", {}),  // no time of its own, nor a next line
  };
  EXPECT_EQ(store::estimateWordTimes(lines, 0), (std::vector<double>{0, 1}));
  EXPECT_EQ(store::estimateWordTimes(lines, 1), (std::vector<double>{2, 4}));
  EXPECT_EQ(store::estimateWordTimes(lines, 2), (std::vector<double>{6, 6}));

  store::Project p;
  for (const char* text : {"a", "שיר של יום", "x y z w v u t", "!!! ?", "1 22 333 4444"}) {
    for (double length : {0.0, 0.05, 0.6, 1.0 / 3, 7.77}) {
      p.Lines = {line(3.3333, 3.3333 + length, text, {})};
      p.Lines[0].Words = store::estimateWordTimes(p.Lines, 0);
      EXPECT_TRUE(p.validLines()) << text << " over " << length;
    }
  }
}
