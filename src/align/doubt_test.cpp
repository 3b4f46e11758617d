#include "align/doubt.h"

#include <gtest/gtest.h>

#include "support/rule_tables.h"

namespace {

// Lines left with the default text share the same words, so only their times keep them from
// counting as repeats.
store::Line line(double start, double end, std::string text = "שורה", bool check = false) {
  return store::Line{.Start = start, .End = end, .Text = std::move(text), .Check = check};
}

// Peaks of `seconds` of sound at 10 ms buckets, of height `level(t)` at second t.
template <class Level>
std::string peaksOf(int seconds, Level level) {
  std::string p = "LYPK";
  p += '\1', p += '\0', p += '\x0a', p += '\0';
  uint32_t n = seconds * 100;
  for (int k = 0; k < 4; k++) p += static_cast<char>(n >> (8 * k) & 0xff);
  for (uint32_t b = 0; b < n; b++) {
    int h = level(b / 100);
    p += static_cast<char>(-h), p += static_cast<char>(h);
  }
  return p;
}

// A table's "sound": its seconds loud all through, but for its "quiet" spans.
std::string tableSound(const nlohmann::json& sound) {
  auto quiet = sound.value("quiet", std::vector<std::pair<int, int>>{});
  return peaksOf(sound.at("seconds").get<int>(), [&](int t) {
    for (auto [from, to] : quiet) {
      if (t >= from && t < to) return 2;
    }
    return 80;
  });
}

}  // namespace

// The table is shared with the page, which shows its own reasons beside the
// same lines (a line's mark, its start, its length).
TEST(MarkDoubts, PlainRules) {
  for (const auto& c : ruleCases("doubt_marks.json")) {
    std::vector<store::Line> lines = tableLines(c["lines"]);
    align::markDoubts(lines);
    // As a transcription's lines are marked: by the waveform too, when stored.
    if (c.contains("sound")) align::markSoundDoubts(lines, tableSound(c["sound"]));
    std::vector<bool> got;
    for (const store::Line& l : lines) got.push_back(l.Check);
    EXPECT_EQ(got, c["server"].get<std::vector<bool>>()) << c["what"].get<std::string>();
  }

  std::vector<store::Line> none;
  align::markDoubts(none);
  EXPECT_TRUE(none.empty());
}

TEST(MarkDoubts, LinesThatAreNoLyrics) {
  struct Case {
    const char* text;
    bool note;
  } cases[] = {
      {"Thank you, goodnight!", true}, {"תודה רבה!", true},       {"[מוזיקה]", true},
      {" [Chorus] ", true},             {"(instrumental)", true},  {"Instrumental", true},
      {"(oh oh oh)", false},            {"Thank you for the music, the songs I'm singing", false},
      {"music of the night", false},    {"תודה לאל על הכול", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(align::isStageNote(c.text), c.note) << c.text;
}

TEST(MarkDoubts, ALineMuchDenserThanTheOthers) {
  // Ten letters in 2 s each, then two lines' words in the time of one.
  std::vector<store::Line> lines{line(0, 2, "אבגדה וזחטי"), line(2, 4, "אבגדה וזחטי"),
                                 line(4, 6, "אבגדה וזחטי"), line(6, 8, "אבגדה וזחטי"),
                                 line(8, 10, "אבגדה וזחטי אבגדה וזחטי כלמנס"),
                                 line(10, 10.9, "לה לה")};
  std::vector<bool> want{false, false, false, false, true, false};
  EXPECT_EQ(align::denseLines(lines), want);
  // Fewer than four lines to compare: none is called dense.
  std::vector<store::Line> few{line(0, 2, "אבגדה וזחטי"), line(2, 4, "אבגדה וזחטי"),
                               line(4, 4.5, "אבגדה וזחטי אבגדה")};
  EXPECT_EQ(align::denseLines(few), (std::vector<bool>{false, false, false}));
}

TEST(MarkSoundDoubts, LoudGapsAndLinesAfterTheEnd) {
  auto loud = [](int) { return 80; };
  auto quietAt = [](int t) { return t >= 12 && t < 14 ? 2 : 80; };
  struct Case {
    const char* what;
    std::string peaks;
    std::vector<store::Line> lines;
    std::vector<bool> want;
  } cases[] = {
      {"a 7 s gap, loud all through", peaksOf(60, loud),
       {line(0, 3), line(3, 8), line(15, 18)}, {false, false, true}},
      {"the same gap with a quiet second", peaksOf(60, quietAt),
       {line(0, 3), line(3, 8), line(15, 18)}, {false, false, false}},
      {"a gap of 6 s", peaksOf(60, loud), {line(0, 3), line(3, 8), line(14, 18)},
       {false, false, false}},
      {"starts after the sound ends", peaksOf(20, loud), {line(0, 3), line(3, 20), line(21, 24)},
       {false, false, true}},
      {"not whole: nothing", "LYPK", {line(0, 3), line(30, 33)}, {false, false}},
  };
  for (auto& c : cases) {
    align::markSoundDoubts(c.lines, c.peaks);
    std::vector<bool> got;
    for (const store::Line& l : c.lines) got.push_back(l.Check);
    EXPECT_EQ(got, c.want) << c.what;
  }
  // A stanza may begin after a loud break.
  std::vector<store::Line> stanza{line(0, 3), line(3, 8), line(15, 18)};
  stanza[2].Stanza = true;
  align::markSoundDoubts(stanza, peaksOf(60, loud));
  EXPECT_FALSE(stanza[2].Check);
}
