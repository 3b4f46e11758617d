// LRC lyrics: "[mm:ss.xx]text" lines with metadata tags around them.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/utf8.h"
#include "lyrics/readers.h"
#include "lyrics/text_lines.h"

namespace lyrics {

namespace {

// Up to `maxDigits` digits at s[i]; advances i. Nothing when there are none.
std::optional<long> digits(std::string_view s, size_t& i, size_t maxDigits) {
  size_t from = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - from < maxDigits) {
    v = v * 10 + (s[i] - '0');
    i++;
  }
  if (i == from) return std::nullopt;
  return v;
}

// The fraction written by the digits at s[i] ("5" is .5, "05" .05, "005"
// .005); advances i.
std::optional<double> fraction(std::string_view s, size_t& i) {
  size_t from = i;
  auto v = digits(s, i, 3);
  if (!v) return std::nullopt;
  double scale = 1;
  for (size_t k = from; k < i; k++) scale *= 10;
  return *v / scale;
}

}  // namespace

// A time tag's inside: "mm:ss", "mm:ss.xx", "mm:ss:xx" or "h:mm:ss.xx" (the
// fraction in one to three digits). Seconds, or nothing.
std::optional<double> lrcTime(std::string_view tag) {
  size_t i = 0;
  long parts[3];
  int n = 0;
  for (;;) {
    auto v = digits(tag, i, n == 0 ? 6 : 2);
    if (!v) return std::nullopt;
    parts[n++] = *v;
    if (i < tag.size() && tag[i] == ':' && n < 3 && i + 1 < tag.size() && tag[i + 1] >= '0' &&
        tag[i + 1] <= '9') {
      i++;
      continue;
    }
    break;
  }
  if (n < 2) return std::nullopt;
  double frac = 0;
  if (n == 3 && i == tag.size()) {  // [mm:ss:xx], hundredths after a colon
    size_t j = 0;
    std::string_view last = tag.substr(tag.rfind(':') + 1);
    auto f = fraction(last, j);
    if (!f || j != last.size()) return std::nullopt;
    return parts[0] * 60.0 + parts[1] + *f;
  }
  if (i < tag.size() && (tag[i] == '.' || tag[i] == ',')) {
    i++;
    auto f = fraction(tag, i);
    if (!f) return std::nullopt;
    frac = *f;
  }
  if (i != tag.size()) return std::nullopt;
  double t = n == 3 ? parts[0] * 3600.0 + parts[1] * 60.0 + parts[2] : parts[0] * 60.0 + parts[1];
  return t + frac;
}

namespace {

// How far the first word's tag may be from the line's time (half a
// hundredth), with a hair of slack: times are decimals held in binary, and
// 1 - 0.995 is just over 0.005.
constexpr double kFirstWordSlack = 0.005 + 1e-9;

// A metadata tag's key ("ti", "offset", "#"): letters or "#" before a colon.
std::optional<std::string_view> metaKey(std::string_view tag) {
  size_t colon = tag.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  for (char c : tag.substr(0, colon)) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
    if (!letter) return std::nullopt;
  }
  return tag.substr(0, colon);
}

bool sameKey(std::string_view key, std::string_view want) {
  if (key.size() != want.size()) return false;
  for (size_t i = 0; i < key.size(); i++) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c += 32;
    if (c != want[i]) return false;
  }
  return true;
}

// "[offset:+250]": milliseconds. Nothing when it is no number.
std::optional<double> offsetMs(std::string_view value) {
  std::string_view v = base::utf8::trimSpace(value);
  bool minus = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    minus = v[0] == '-';
    v.remove_prefix(1);
  }
  size_t i = 0;
  auto ms = digits(v, i, 9);
  if (!ms || i != v.size()) return std::nullopt;
  return minus ? -*ms : *ms;
}

// The text without word tags ("<01:02.50>"), which time single words.
std::string withoutWordTags(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t close = s[i] == '<' ? s.find('>', i) : std::string_view::npos;
    if (close != std::string_view::npos && lrcTime(s.substr(i + 1, close - i - 1))) {
      i = close + 1;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// The word times of a line's text from its A2 word tags ("<01:02.50>" before
// each word): one for every word, each word's the last tag before it. Empty
// when a word has no tag of its own or a tag falls inside a word (syllable
// timing, which a line's words cannot hold).
std::vector<double> wordTagTimes(std::string_view s) {
  std::vector<double> times;
  double pending = -1;  // the last tag not yet given to a word; -1: none
  bool inWord = false;
  size_t i = 0;
  while (i < s.size()) {
    size_t close = s[i] == '<' ? s.find('>', i) : std::string_view::npos;
    if (close != std::string_view::npos) {
      if (auto t = lrcTime(s.substr(i + 1, close - i - 1))) {
        if (inWord && close + 1 < s.size() && s[close + 1] != ' ' && s[close + 1] != '\t') return {};
        pending = *t;
        i = close + 1;
        continue;
      }
    }
    bool space = s[i] == ' ' || s[i] == '\t';
    if (!space && !inWord) {
      if (pending < 0) return {};
      times.push_back(pending);
      pending = -1;
    }
    inWord = !space;
    i++;
  }
  return times;
}

// Two lines at the same time, one Hebrew and one not: the second is the
// first's translation (the bilingual form). `lines` is sorted by start.
std::vector<ReadLine> pairTranslations(std::vector<ReadLine> lines) {
  std::vector<ReadLine> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j].line.Start == lines[i].line.Start) j++;
    if (j - i == 2) {
      ReadLine& a = lines[i];
      ReadLine& b = lines[i + 1];
      bool ha = base::utf8::hasHebrew(a.line.Text), hb = base::utf8::hasHebrew(b.line.Text);
      if (ha != hb) {
        ReadLine sung = ha ? b : a;
        sung.line.Trans = ha ? a.line.Text : b.line.Text;
        sung.line.Stanza = a.line.Stanza || b.line.Stanza;
        sung.fileLine = std::min(a.fileLine, b.fileLine);
        out.push_back(std::move(sung));
        i = j;
        continue;
      }
    }
    for (; i < j; i++) out.push_back(std::move(lines[i]));
  }
  return out;
}

}  // namespace

ReadResult readLRC(std::string_view text) {
  ReadResult r;
  double offset = 0;
  bool afterBlank = false;
  int n = 0;
  for (std::string_view raw : splitLines(text)) {
    n++;
    std::string_view s = base::utf8::trimSpace(raw);
    if (s.empty()) {
      afterBlank = !r.lines.empty();
      continue;
    }
    std::vector<double> times;
    while (s.starts_with('[')) {
      size_t close = s.find(']');
      if (close == std::string_view::npos) break;
      std::string_view tag = s.substr(1, close - 1);
      if (auto t = lrcTime(tag)) {
        times.push_back(*t);
      } else if (auto key = metaKey(tag); key && times.empty()) {
        std::string_view value = tag.substr(key->size() + 1);
        if (sameKey(*key, "ti")) r.title = cleanEnds(value);
        if (sameKey(*key, "offset")) offset = offsetMs(value).value_or(offset);
      } else {
        break;  // text that starts with brackets, such as "[Chorus]"
      }
      s = base::utf8::trimSpace(s.substr(close + 1));
    }
    if (times.empty()) continue;  // metadata, or a line without a time
    std::string words = cleanEnds(withoutWordTags(s));
    // Word times only where one time tag gives the line and the first word
    // begins with it; the import keeps them when they fit the line's times.
    std::vector<double> wordTimes;
    if (times.size() == 1) {
      wordTimes = wordTagTimes(s);
      if (!wordTimes.empty() && std::abs(wordTimes.front() - times.front()) > kFirstWordSlack) wordTimes.clear();
      if (!wordTimes.empty()) wordTimes.front() = times.front();
    }
    for (double t : times) {
      ReadLine l;
      l.line.Start = t;
      l.line.Text = words;
      l.line.Words = wordTimes;
      l.line.Stanza = afterBlank;
      l.fileLine = n;
      r.lines.push_back(std::move(l));
    }
    afterBlank = false;
  }
  for (ReadLine& l : r.lines) {
    l.line.Start = std::max(0.0, l.line.Start - offset / 1000);
    for (double& w : l.line.Words) w = std::max(l.line.Start, w - offset / 1000);
  }
  std::stable_sort(r.lines.begin(), r.lines.end(),
                   [](const ReadLine& a, const ReadLine& b) { return a.line.Start < b.line.Start; });
  r.lines = pairTranslations(std::move(r.lines));
  return r;
}

}  // namespace lyrics
