// Fuzzes the fitting of a model's answer to pasted lyrics. Whatever the two
// hold, the stored lines carry exactly the pasted words in the pasted order,
// starts never go backwards, no end lies before its start, an unmarked line
// has a model line's own times, and an answer that is the lyrics themselves
// comes back unchanged. The word pairing underneath is checked too, on the
// whole grid and on a narrow band of it.
//
// Input: a mode byte, then the pasted lyrics up to a 0xFF byte, then the
// model's lines. Each text is built from a small vocabulary so that words
// meet often: a byte picks a word (0xFE ends a line), unless the mode asks
// for raw bytes. A model line begins with two bytes for its times.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "align/doubt.h"
#include "align/pasted_lyrics.h"
#include "align/sequence.h"
#include "align/words.h"
#include "fuzz/check.h"
#include "gemini/transcribe.h"

namespace {

const char* const kVocabulary[] = {
    "לה",  "שלום", "שלומ", "שָׁלוֹם,", "Hello", "hello!", "ROCK-n-roll", "—",
    "א",   "ב",    "the",  "sun",   "מלך",   "מלכ",    "...",         "don't",
    "עַל־", "rock", "n",    "\xFF",  "Σοφός", " ",      "\t",          "\r",
};
constexpr size_t kWords = sizeof(kVocabulary) / sizeof(kVocabulary[0]);

struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool raw;
  bool more() const { return at < end; }
  // Text up to a 0xFE (end of line) or 0xFF (end of part) byte, left unread.
  std::string text() {
    std::string t;
    while (at < end && *at < 0xFE) {
      if (raw) {
        t += static_cast<char>(*at);
      } else {
        if (!t.empty()) t += ' ';
        t += kVocabulary[*at % kWords];
      }
      at++;
    }
    return t;
  }
};

std::vector<std::string_view> allPieces(const std::vector<std::string>& texts) {
  std::vector<std::string_view> out;
  for (const auto& t : texts) {
    for (auto p : align::piecesOf(t)) out.push_back(p);
  }
  return out;
}

void checkFit(const std::vector<std::string>& pasted, const std::vector<store::Line>& model,
              const std::vector<store::Line>& got) {
  std::vector<std::string> texts;
  for (const store::Line& l : got) texts.push_back(l.Text);
  FUZZ_CHECK(got.size() >= pasted.size(), "every pasted line is kept");
  FUZZ_CHECK(allPieces(texts) == allPieces(pasted), "exactly the pasted words, in order");
  for (size_t i = 0; i < got.size(); i++) {
    const store::Line& l = got[i];
    FUZZ_CHECK(std::isfinite(l.Start) && std::isfinite(l.End), "finite times");
    FUZZ_CHECK(l.End >= l.Start, "no end before its start");
    if (i > 0) FUZZ_CHECK(l.Start >= got[i - 1].Start, "starts never go backwards");
    if (model.empty()) FUZZ_CHECK(l.Check, "nothing to go by: every line marked");
    bool start = false, end = false, trans = l.Trans.empty();
    for (const store::Line& m : model) {
      start |= m.Start == l.Start;
      end |= m.End == l.End;
      trans |= m.Trans == l.Trans;
    }
    FUZZ_CHECK(l.Check || (start && end), "an unmarked line has a model line's times");
    FUZZ_CHECK(trans, "a translation comes from the model");
  }
  std::vector<store::Line> doubted = got;
  align::markDoubts(doubted);
  for (size_t i = 0; i < got.size(); i++) {
    FUZZ_CHECK(doubted[i].Check || !got[i].Check, "the doubt rules clear no mark");
  }
}

// The pairing itself, with the grid cut down to a narrow band: pairs join
// equal words and never cross.
void checkPairs(const std::vector<std::string>& pasted, const std::vector<store::Line>& model) {
  std::vector<std::string> a, b;
  for (const auto& t : pasted) {
    for (auto& w : align::wordsOf(t)) a.push_back(std::move(w.key));
  }
  for (const store::Line& l : model) {
    for (auto& w : align::wordsOf(l.Text)) b.push_back(std::move(w.key));
  }
  for (size_t cells : {size_t{1} << 25, size_t{64}}) {
    auto pairs = align::matchWords(a, b, cells);
    FUZZ_CHECK(pairs.size() == a.size(), "one entry per word");
    size_t next = 0;
    for (size_t i = 0; i < pairs.size(); i++) {
      if (pairs[i] == align::kNoMatch) continue;
      FUZZ_CHECK(pairs[i] >= next && pairs[i] < b.size(), "pairs never cross");
      FUZZ_CHECK(a[i] == b[pairs[i]], "pairs join equal words");
      next = pairs[i] + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  Reader in{data + 1, data + size, (mode & 1) != 0};

  std::string lyrics;
  while (in.more() && *in.at != 0xFF) {
    lyrics += in.text();
    if (in.more() && *in.at == 0xFE) lyrics += '\n', in.at++;
  }
  if (in.more()) in.at++;  // the 0xFF

  gemini::Result answer;
  double start = 0;
  while (in.end - in.at >= 2) {
    start += in.at[0] / 8.0;
    double end = start + (static_cast<int>(in.at[1]) - 32) / 8.0;
    in.at += 2;
    std::string text = in.text();
    answer.Lines.push_back(store::Line{
        .Start = start, .End = end, .Text = text, .Trans = text.size() % 3 ? "" : "תרגום " + text});
    if (in.more()) in.at++;  // the 0xFE or 0xFF
  }
  // As the job gets it: tidied, or no line at all.
  if (!gemini::tidy(answer)) answer.Lines.clear();

  auto pasted = align::pastedLines(lyrics);
  checkFit(pasted, answer.Lines, align::fitToLyrics(pasted, answer.Lines));
  checkPairs(pasted, answer.Lines);

  // The lyrics the model answered with come back as they were.
  std::vector<std::string> own;
  bool allWords = true;
  for (const store::Line& l : answer.Lines) {
    own.push_back(l.Text);
    allWords &= !align::wordsOf(l.Text).empty();
  }
  if (allWords) {
    auto same = align::fitToLyrics(own, answer.Lines);
    FUZZ_CHECK(same.size() == answer.Lines.size(), "the answer's own lines, one each");
    for (size_t i = 0; i < same.size(); i++) {
      const store::Line &a = same[i], &b = answer.Lines[i];
      FUZZ_CHECK(a.Start == b.Start && a.End == b.End && a.Text == b.Text && a.Trans == b.Trans &&
                     !a.Check,
                 "the answer's own lines unchanged and unmarked");
    }
  }
  return 0;
}
