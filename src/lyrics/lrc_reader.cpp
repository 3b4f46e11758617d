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
// fraction in one to three digits). Spaces and tabs inside are ignored
// ("[ 1 : 10 . 10 ]"), and the seconds may run to three digits
// ("[01:010.010]"), as other readers take them. Seconds, or nothing.
std::optional<double> lrcTime(std::string_view written) {
  std::string tag;
  for (char c : written) {
    if (c != ' ' && c != '\t') tag += c;
  }
  size_t i = 0;
  long parts[3];
  int n = 0;
  for (;;) {
    auto v = digits(tag, i, n == 0 ? 6 : 3);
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
    std::string_view last = std::string_view(tag).substr(tag.rfind(':') + 1);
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

// A word tag at s[i]: "<mm:ss.xx>", or with `inline` also "[mm:ss.xx]" (the
// form some players write inside a line). Its time and the index past it.
struct WordTag {
  double time;
  size_t end;
};
std::optional<WordTag> wordTagAt(std::string_view s, size_t i) {
  if (s[i] != '<' && s[i] != '[') return std::nullopt;
  size_t close = s.find(s[i] == '<' ? '>' : ']', i);
  if (close == std::string_view::npos) return std::nullopt;
  auto t = lrcTime(s.substr(i + 1, close - i - 1));
  if (!t) return std::nullopt;
  return WordTag{*t, close + 1};
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A line's text with its word tags taken out, the space around each one
// collapsed to a single space, and the word times they give: one for every
// word, each word's the last tag before it. `timed` is false when some word
// has no tag of its own or a tag falls inside a word (syllable timing, which
// a line's words cannot hold). `first` is the first tag's time, -1 for none.
// `lineTime` (the line's own tag, -1 for none) times a first word that has no
// tag of its own, as the inline form writes it ("[00:01.00]one [00:01.50]two").
struct TaggedText {
  std::string text;
  std::vector<double> times;
  bool timed = true;
  double first = -1;
};
TaggedText readWordTags(std::string_view s, double lineTime) {
  TaggedText out;
  double pending = lineTime;  // the last tag not yet given to a word; -1: none
  bool inWord = false;
  size_t i = 0;
  while (i < s.size()) {
    if (auto tag = wordTagAt(s, i)) {
      if (out.first < 0) out.first = tag->time;
      if (inWord && tag->end < s.size() && !blank(s[tag->end])) out.timed = false;
      pending = tag->time;
      i = tag->end;
      if (out.text.empty() || blank(out.text.back())) {
        while (i < s.size() && blank(s[i])) i++;
      }
      continue;
    }
    bool space = blank(s[i]);
    if (!space && !inWord) {
      if (pending < 0) out.timed = false;
      out.times.push_back(pending);
      pending = -1;
    }
    inWord = !space;
    out.text += s[i++];
  }
  if (out.first < 0 || !out.timed) out.times.clear();
  return out;
}

// The voice prefix of karaoke and duet files, with the space after it: the
// prefix's length (0 when the text begins with none) and the voice it names.
// "v1:" and "F:" are the first voice, "v2:" and "M:" the second, "D:" (duet)
// both; another number ("v3:") is dropped and names none.
struct VoicePrefix {
  size_t length = 0;
  store::Voice voice = store::kEveryone;
};
VoicePrefix voicePrefix(std::string_view s) {
  size_t i = 0;
  store::Voice voice = store::kEveryone;
  if (s.starts_with('v')) {
    i = 1;
    while (i < s.size() && i < 3 && s[i] >= '0' && s[i] <= '9') i++;
    if (i == 1) return {};
    std::string_view number = s.substr(1, i - 1);
    voice = number == "1" ? store::kVoice1 : number == "2" ? store::kVoice2 : store::kEveryone;
  } else if (s.starts_with('F') || s.starts_with('M') || s.starts_with('D')) {
    i = 1;
    voice = s[0] == 'F' ? store::kVoice1 : s[0] == 'M' ? store::kVoice2 : store::kBothVoices;
  } else {
    return {};
  }
  if (i >= s.size() || s[i] != ':') return {};
  i++;
  if (i < s.size() && !blank(s[i])) return {};
  while (i < s.size() && blank(s[i])) i++;
  return {i, voice};
}

// Two lines at the same time, one Hebrew and one not: one line and its
// translation (the bilingual form), the sung one chosen by `sung`. `lines`
// is sorted by start. Counts the pairs in `pairs`.
std::vector<ReadLine> pairTranslations(std::vector<ReadLine> lines, Sung sung, int& pairs) {
  std::vector<ReadLine> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j].line.Start == lines[i].line.Start) j++;
    if (j - i == 2 && !lines[i].background && !lines[i + 1].background) {
      ReadLine& a = lines[i];
      ReadLine& b = lines[i + 1];
      bool ha = base::utf8::hasHebrew(a.line.Text), hb = base::utf8::hasHebrew(b.line.Text);
      if (ha != hb) {
        bool firstSung = (sung == Sung::kHebrew) == ha;
        ReadLine sungLine = firstSung ? a : b;
        sungLine.line.Trans = firstSung ? b.line.Text : a.line.Text;
        sungLine.line.Stanza = a.line.Stanza || b.line.Stanza;
        // The exports put the voice's prefix on the sung line only.
        if (sungLine.line.Voice == store::kEveryone) {
          sungLine.line.Voice = firstSung ? b.line.Voice : a.line.Voice;
        }
        sungLine.fileLine = std::min(a.fileLine, b.fileLine);
        out.push_back(std::move(sungLine));
        pairs++;
        i = j;
        continue;
      }
    }
    for (; i < j; i++) out.push_back(std::move(lines[i]));
  }
  return out;
}

}  // namespace

ReadResult readLRC(std::string_view text, Sung sung) {
  ReadResult r;
  double offset = 0;
  bool afterBlank = false;
  int n = 0;
  // The start each line's time tag gave, before a first word moved it.
  std::vector<double> tagged;
  for (std::string_view raw : splitLines(text)) {
    n++;
    std::string_view s = base::utf8::trimSpace(raw);
    if (s.empty()) {
      afterBlank = !r.lines.empty();
      continue;
    }
    std::vector<double> times;
    bool background = false;
    while (s.starts_with('[')) {
      size_t close = s.find(']');
      if (close == std::string_view::npos) break;
      std::string_view tag = s.substr(1, close - 1);
      auto key = metaKey(tag);
      if (auto t = lrcTime(tag)) {
        times.push_back(*t);
      } else if (key && sameKey(*key, "bg")) {
        // Background voices: the rest of the tag, to its last bracket, is
        // the line's text (word tags inside it end at brackets of their own).
        size_t last = s.rfind(']');
        s = base::utf8::trimSpace(s.substr(key->size() + 2, last - key->size() - 2));
        background = true;
        break;
      } else if (key && times.empty()) {
        std::string value = cleanEnds(tag.substr(key->size() + 1));
        std::string lower(*key);
        for (char& c : lower) {
          if (c >= 'A' && c <= 'Z') c += 32;
        }
        if (lower == "ti") {
          r.title = value;
        } else if (lower == "offset") {
          offset = offsetMs(value).value_or(offset);
        } else if (lower != "by" && lower != "re" && lower != "ve" && !value.empty() &&
                   store::validTag(lower, value)) {
          auto same = std::ranges::find_if(r.tags, [&](const auto& t) { return t.first == lower; });
          if (same != r.tags.end()) {
            same->second = value;
          } else if (r.tags.size() < store::kMaxTags) {
            r.tags.emplace_back(lower, value);
          }
        }
      } else {
        break;  // text that starts with brackets, such as "[Chorus]"
      }
      s = base::utf8::trimSpace(s.substr(close + 1));
    }
    VoicePrefix prefix = voicePrefix(s);
    s.remove_prefix(prefix.length);
    TaggedText words = readWordTags(s, times.size() == 1 ? times.front() : -1);
    words.text = cleanEnds(words.text);
    if (background && !words.text.empty() && !words.text.starts_with('(')) {
      words.text = "(" + words.text + ")";
    }
    // A line of word tags alone starts with its first word; background
    // voices without a time of their own sing with the line above.
    if (times.empty() && words.first >= 0 && !words.text.empty()) times.push_back(words.first);
    if (times.empty() && background && !r.lines.empty() && !words.text.empty()) {
      times.push_back(tagged.back());
    }
    if (times.empty()) {
      // Metadata leaves no text; text without a time is left out, and said so.
      if (!words.text.empty()) r.unplaced++;
      continue;
    }
    if (times.size() > 1) words.times.clear();
    double start = times.front();
    if (!words.times.empty() && std::abs(words.times.front() - start) <= kFirstWordSlack) {
      words.times.front() = start;
    }
    for (double t : times) {
      ReadLine l;
      l.line.Start = words.times.empty() ? t : words.times.front();
      l.line.Text = words.text;
      l.line.Words = words.times;
      l.line.Stanza = afterBlank && !background;
      l.line.Voice = prefix.voice;
      l.fileLine = n;
      l.background = background;
      r.lines.push_back(std::move(l));
      tagged.push_back(t);
    }
    if (!background) afterBlank = false;
  }
  // A first word that moved its line's start past the line before or the
  // line after (in the file's order) was not meant for it: the line keeps its
  // tag and loses the word times.
  for (size_t k = 0; k < r.lines.size(); k++) {
    store::Line& l = r.lines[k].line;
    if (l.Start == tagged[k]) continue;
    bool fits = (k == 0 || l.Start >= tagged[k - 1]) &&
                (k + 1 == r.lines.size() || l.Start < tagged[k + 1]);
    if (!fits) {
      l.Start = tagged[k];
      l.Words.clear();
    }
  }
  for (ReadLine& l : r.lines) {
    l.line.Start = std::max(0.0, l.line.Start - offset / 1000);
    for (double& w : l.line.Words) w = std::max(l.line.Start, w - offset / 1000);
  }
  std::stable_sort(r.lines.begin(), r.lines.end(),
                   [](const ReadLine& a, const ReadLine& b) { return a.line.Start < b.line.Start; });
  r.lines = pairTranslations(std::move(r.lines), sung, r.pairs);
  return r;
}

}  // namespace lyrics
