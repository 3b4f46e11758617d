// The model's text as lines: parsing and clean-up.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "align/words.h"
#include "base/ascii.h"
#include "base/json_read.h"
#include "base/utf8.h"
#include "gemini/transcribe.h"
#include "store/word_times.h"

namespace gemini {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFence = "```";

// Typed reads for a record: null leaves the field; another type fails.
bool readString(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool readNumber(const Json& v, double& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  // Keeps infinities and NaN away from `tidy`, whose sorting and comparisons need ordinary
  // numbers.
  return std::isfinite(out);
}

// One word of a line as the model gave it.
struct ModelWord {
  std::string text;
  double start = 0;
};

// The model's words of a line. Anything malformed reads as no words: the
// line then gets the estimate, never a failed transcription.
std::vector<ModelWord> readWords(const Json& v) {
  std::vector<ModelWord> words;
  if (!v.is_array()) return {};
  for (const auto& item : v) {
    if (!item.is_object()) return {};
    ModelWord w;
    bool text = false, start = false;
    for (const auto& [name, m] : item.items()) {
      // null is refused here although `readString` and `readNumber` let it pass: a word with a
      // null start would otherwise count as beginning at 0.
      if (base::equalsNoCase(name, "text"))
        text = m.is_string() && readString(m, w.text);
      else if (base::equalsNoCase(name, "start"))
        start = m.is_number() && readNumber(m, w.start);
    }
    if (!text || !start) return {};
    words.push_back(std::move(w));
  }
  return words;
}

// The model's word times for `line`, when its words are the line's words in
// order: the same count, and each the same word as the alignment compares
// them (case, punctuation, vowel marks and final letters aside).
std::vector<double> matchedWordTimes(const store::Line& line, const std::vector<ModelWord>& words) {
  auto own = store::lineWords(line.Text);
  // Times are paired by position, so three words in the line and two from the model give no times
  // at all.
  if (own.empty() || own.size() != words.size()) return {};
  std::vector<double> times;
  for (size_t k = 0; k < own.size(); k++) {
    if (align::wordKey(own[k]) != align::wordKey(base::utf8::trimSpace(words[k].text))) return {};
    times.push_back(words[k].start);
  }
  return times;
}

bool readLine(const Json& v, store::Line& line, bool withWords) {
  // Leaves the line without text, and `tidy` drops it later.
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  std::vector<ModelWord> words;
  // Fields come in the order of the document: of "Text" and "text" the later one wins, unless it
  // is null. Unknown names are skipped.
  for (const auto& [name, m] : v.items()) {
    bool ok = true;
    if (withWords && base::equalsNoCase(name, "words")) {
      words = readWords(m);
    } else if (base::equalsNoCase(name, "start")) {
      ok = readNumber(m, line.Start);
    } else if (base::equalsNoCase(name, "end")) {
      ok = readNumber(m, line.End);
    } else if (base::equalsNoCase(name, "text")) {
      ok = readString(m, line.Text);
    } else if (base::equalsNoCase(name, "trans")) {
      ok = readString(m, line.Trans);
    }
    if (!ok) return false;
  }
  // Done after the loop because "words" may come before "text" in the answer, and the comparison
  // needs the final text.
  if (withWords) line.Words = matchedWordTimes(line, words);
  return true;
}

bool readResult(const Json& v, Result& r, bool withWords) {
  // The result stays empty, so the user reads that no words were found and not that the answer was
  // invalid.
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  for (const auto& [name, m] : v.items()) {
    if (base::equalsNoCase(name, "language")) {
      if (!readString(m, r.Language)) return false;
    } else if (base::equalsNoCase(name, "lines")) {
      r.Lines.clear();
      if (m.is_null()) continue;
      if (!m.is_array()) return false;
      for (const auto& item : m) {
        store::Line line;
        // One malformed line fails the whole answer, unlike malformed words, which cost that line
        // its times.
        if (!readLine(item, line, withWords)) return false;
        r.Lines.push_back(std::move(line));
      }
    }
  }
  return true;
}

}  // namespace

std::expected<Result, base::Error> parseResult(std::string_view text, bool words) {
  text = base::utf8::trimSpace(text);
  // "```json\n{...}\n```" loses seven characters here and the closing fence below; the next check
  // catches an opening fence without "json".
  if (text.starts_with("```json")) text.remove_prefix(7);
  if (text.starts_with(kFence)) text.remove_prefix(kFence.size());
  if (text.ends_with(kFence)) text.remove_suffix(kFence.size());
  size_t brace = text.find('{');
  // Drops an introduction such as "Here it is: " before the object. Text without a brace goes to
  // the parser as it is, and text left after the object makes the parse fail.
  if (brace != std::string_view::npos && brace > 0) text.remove_prefix(brace);

  Result r;
  bool ok;
  // Declared outside the `try` because `text` may point into it until the parse is done.
  std::string storage;
  text = base::json::withReplacements(text, storage);
  try {
    ok = readResult(Json::parse(text.begin(), text.end()), r, words);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  if (!ok) return base::fail("התמלול שהתקבל לא היה תקין. נסו שוב.");
  // Tidying comes before the word times are settled, so that these are fitted to lines in their
  // final order and with their final ends.
  if (auto st = tidy(r); !st) return std::unexpected(st.error());
  if (words) store::settleWordTimes(r.Lines);
  return r;
}

base::Status tidy(Result& result) {
  std::vector<store::Line> kept;
  for (store::Line& l : result.Lines) {
    std::string_view text = base::utf8::trimSpace(l.Text);
    // A start of exactly 0 is kept.
    if (text.empty() || l.Start < 0) continue;
    l.Text = std::string(text);
    l.Trans = std::string(base::utf8::trimSpace(l.Trans));
    kept.push_back(std::move(l));
  }
  // Lines with equal starts stay in the order the model gave them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const store::Line& a, const store::Line& b) { return a.Start < b.Start; });
  for (size_t i = 0; i < kept.size(); i++) {
    store::Line& l = kept[i];
    // The three seconds are given first and cut afterwards: a line with start and end at 10 gets
    // 13, then 11.5 if the next one starts there. With two lines starting at 10, the first ends at
    // 10 and has no length. The last line is never cut.
    if (l.End <= l.Start) l.End = l.Start + 3;
    if (i + 1 < kept.size() && l.End > kept[i + 1].Start) l.End = kept[i + 1].Start;
  }
  // Set before the check, so after a failure the caller's result holds no lines instead of the
  // moved-from ones.
  result.Lines = std::move(kept);
  if (result.Lines.empty()) return base::fail(std::string(kNoWords));
  return {};
}

}  // namespace gemini
