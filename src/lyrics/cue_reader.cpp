// SubRip and WebVTT: blocks of cues separated by blank lines.
#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "lyrics/readers.h"
#include "lyrics/text_lines.h"

namespace lyrics {

namespace {

// A cue time at s[i]: [h+:]mm:ss, then "," or "." and one to three digits of
// fraction (SubRip writers differ; some leave the fraction out). Also read,
// as other players read them: a colon before the milliseconds
// ("00:00:04:609"), and seconds run into five digits without their point
// ("00:00:01000"). Advances i.
std::optional<double> cueTime(std::string_view s, size_t& i) {
  long parts[3];
  size_t widths[3];
  int n = 0;
  for (;;) {
    size_t from = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - from < 6) v = v * 10 + (s[i++] - '0');
    if (i == from) return std::nullopt;
    widths[n] = i - from;
    parts[n++] = v;
    if (n < 3 && i + 1 < s.size() && s[i] == ':' && s[i + 1] >= '0' && s[i + 1] <= '9') {
      i++;
      continue;
    }
    break;
  }
  if (n < 2) return std::nullopt;
  long& secs = parts[n - 1];
  double millis = -1;
  bool pointed = i < s.size() && (s[i] == ',' || s[i] == '.' ||
                                  (n == 3 && s[i] == ':' && i + 1 < s.size() && s[i + 1] >= '0' &&
                                   s[i + 1] <= '9'));
  if (!pointed && widths[n - 1] == 5) {  // "01000": a second and its milliseconds
    millis = secs % 1000;
    secs /= 1000;
  }
  double t = n == 3 ? parts[0] * 3600.0 + parts[1] * 60.0 + parts[2] : parts[0] * 60.0 + parts[1];
  if (millis >= 0) return t + millis / 1000;
  if (pointed) {
    size_t from = ++i;
    long v = 0;
    double scale = 1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - from < 3) {
      v = v * 10 + (s[i++] - '0');
      scale *= 10;
    }
    if (i == from) return std::nullopt;
    t += v / scale;
  }
  return t;
}

// White space in a time line: WebVTT counts form feeds as well as tabs.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// A time line with the full-width comma, colon and greater-than sign of East
// Asian subtitle writers as their ASCII forms.
std::string asciiTimeLine(std::string_view line) {
  static constexpr std::pair<std::string_view, char> kWide[] = {
      {"\uFF0C", ','}, {"\uFF1A", ':'}, {"\uFF1E", '>'}};
  std::string out;
  for (size_t i = 0; i < line.size();) {
    bool wide = false;
    for (auto [from, to] : kWide) {
      if (line.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        wide = true;
        break;
      }
    }
    if (!wide) out += line[i++];
  }
  return out;
}

// The arrow between a cue's times at s[i]: "-->", and as players also read
// it "- >", "-- >" and "->". Advances i past it.
bool arrow(std::string_view s, size_t& i) {
  size_t k = i;
  while (k < s.size() && s[k] == '-') k++;
  if (k == i || k - i > 2) return false;
  while (k < s.size() && isSpace(s[k])) k++;
  if (k >= s.size() || s[k] != '>') return false;
  i = k + 1;
  return true;
}

// A line that is meant as a time line but cannot be read as one: it holds
// "-->", or it begins with a digit and holds an arrow of another form.
bool brokenTimeLine(std::string_view line) {
  std::string s = asciiTimeLine(line);
  if (s.find("-->") != std::string::npos) return true;
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) i++;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  for (; i < s.size(); i++) {
    size_t k = i;
    if (s[i] == '-' && arrow(s, k)) return true;
  }
  return false;
}

bool allDigits(std::string_view s) {
  s = base::utf8::trimSpace(s);
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A dialogue line: one speaker's words after a dash.
bool dialogueLine(std::string_view s) {
  return s.starts_with("-") || s.starts_with("\u2013") || s.starts_with("\u2014");
}

bool startsWord(std::string_view s, std::string_view word) {
  return s.starts_with(word) && (s.size() == word.size() || isSpace(s[word.size()]));
}

// The WebVTT character references that cue text uses.
std::string decodeReferences(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"},       {"lt", "<"},          {"gt", ">"},          {"quot", "\""},
      {"apos", "'"},      {"nbsp", "\u00A0"},   {"lrm", "\u200E"},    {"rlm", "\u200F"},
  };
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    size_t semi = s[i] == '&' ? s.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    bool done = false;
    for (auto [n, v] : kNamed) {
      if (name == n) {
        out += v;
        done = true;
      }
    }
    if (!done && name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view num = name.substr(hex ? 2 : 1);
      char32_t cp = 0;
      bool ok = !num.empty();
      for (char c : num) {
        int d = c >= '0' && c <= '9'                 ? c - '0'
                : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                     : -1;
        if (d < 0) ok = false;
        cp = cp * (hex ? 16 : 10) + (d < 0 ? 0 : d);
      }
      if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        base::utf8::append(out, cp);
        done = true;
      }
    }
    if (done) {
      i = semi;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Whether `inside` (the text between "<" and ">") is a tag. WebVTT cue text
// is markup, so every tag is one (<i>, </b>, <c.yellow>, <v Anna>, and
// timestamps such as <00:01.500>). SubRip has no escaping; only the tags its
// players know (i, b, u, s, font) are tags there, and "<world>" stays text.
bool isTag(std::string_view inside, bool webvtt) {
  if (inside.empty() || inside.find('<') != std::string_view::npos) return false;
  if (webvtt) {
    char c = inside[0];
    size_t k = 0;
    return c == '/' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (cueTime(inside, k) && k == inside.size());
  }
  if (inside[0] == '/') inside.remove_prefix(1);
  size_t end = inside.find(' ');
  std::string name(inside.substr(0, end));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c += 32;
  }
  return name == "i" || name == "b" || name == "u" || name == "s" || name == "font";
}

// Cue text without markup: tags (`isTag`) and SubRip's {\an8} style
// overrides. A "<" that opens no tag ("<3") stays.
std::string withoutTags(std::string_view s, bool webvtt) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      size_t close = s.find('>', i);
      if (close != std::string_view::npos && isTag(s.substr(i + 1, close - i - 1), webvtt)) {
        i = close + 1;
        continue;
      }
    }
    if (!webvtt && s.substr(i).starts_with("{\\")) {
      size_t close = s.find('}', i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// The voice a WebVTT voice tag at the start of `s` names, as the exports
// write them ("<v קול 1>", "<v קול 2>", "<v יחד>"; also "<v 1>", "<v v2>"):
// any other name, or none, is everyone's.
store::Voice voiceTag(std::string_view s) {
  if (!s.starts_with("<v ") && !s.starts_with("<v\t")) return store::kEveryone;
  size_t close = s.find('>');
  if (close == std::string_view::npos) return store::kEveryone;
  std::string_view name = base::utf8::trimSpace(s.substr(3, close - 3));
  if (name == "קול 1" || name == "1" || name == "v1") return store::kVoice1;
  if (name == "קול 2" || name == "2" || name == "v2") return store::kVoice2;
  if (name == "יחד") return store::kBothVoices;
  return store::kEveryone;
}

struct Cue {
  ReadLine first;
  std::vector<std::string> texts;
  bool afterBlank = false;  // a blank line has come since its time line
};

// A cue's lines: a dialogue cue ("- …" under "- …") gives a line per
// speaker, both at the cue's times; a cue of two text lines of which only the
// second is Hebrew is a line with its translation; other cues' lines are
// joined with a space.
void finish(Cue& cue, std::vector<ReadLine>& out) {
  auto& t = cue.texts;
  if (t.size() >= 2 && std::ranges::all_of(t, [](const std::string& s) { return dialogueLine(s); })) {
    for (std::string& s : t) {
      ReadLine r = cue.first;
      r.line.Text = std::move(s);
      out.push_back(std::move(r));
    }
    return;
  }
  ReadLine r = std::move(cue.first);
  if (t.size() == 2 && !base::utf8::hasHebrew(t[0]) && base::utf8::hasHebrew(t[1])) {
    r.line.Text = t[0];
    r.line.Trans = t[1];
    out.push_back(std::move(r));
    return;
  }
  for (const std::string& s : t) {
    if (!r.line.Text.empty()) r.line.Text += ' ';
    r.line.Text += s;
  }
  out.push_back(std::move(r));
}

}  // namespace

std::optional<CueTimes> cueTimes(std::string_view text) {
  std::string line = asciiTimeLine(text);
  size_t i = 0;
  while (i < line.size() && isSpace(line[i])) i++;
  auto start = cueTime(line, i);
  if (!start) return std::nullopt;
  while (i < line.size() && isSpace(line[i])) i++;
  if (!arrow(line, i)) return std::nullopt;
  while (i < line.size() && isSpace(line[i])) i++;
  // Whatever follows the end time is cue settings (WebVTT, with or without a
  // space before them) or a writer's junk ("00:01:20,000?"): not read.
  auto end = cueTime(line, i);
  if (!end) return std::nullopt;
  return CueTimes{*start, *end};
}

ReadResult readCues(std::string_view text, bool webvtt) {
  ReadResult r;
  std::vector<std::string_view> lines = splitLines(text);
  std::vector<Cue> cue;  // the open cue, or none
  bool blockStart = true, skipBlock = false, header = webvtt;
  auto close = [&] {
    if (!cue.empty()) finish(cue.back(), r.lines);
    cue.clear();
  };
  auto timeLine = [&](size_t k) {
    return k < lines.size() && (cueTimes(lines[k]) || brokenTimeLine(lines[k]));
  };
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view s = lines[i];
    if (base::utf8::trimSpace(s).empty()) {
      if (!cue.empty()) cue.back().afterBlank = true;
      blockStart = true;
      skipBlock = header = false;
      continue;
    }
    bool first = blockStart;
    blockStart = false;
    if (first && webvtt) {
      skipBlock = startsWord(s, "NOTE") || startsWord(s, "STYLE") || startsWord(s, "REGION");
    }
    if (skipBlock) continue;
    if (auto t = cueTimes(s)) {
      header = false;
      close();
      cue.emplace_back();
      cue.back().first.line.Start = t->start;
      cue.back().first.line.End = t->end;
      cue.back().first.fileLine = static_cast<int>(i + 1);
      continue;
    }
    if (header) continue;  // WebVTT's own first block
    // A cue whose times cannot be read is skipped whole, and said so.
    if (brokenTimeLine(s)) {
      close();
      r.skipped.push_back(static_cast<int>(i + 1));
      skipBlock = true;
      continue;
    }
    // SubRip: a cue number over a line that is no time line at all.
    if (!webvtt && first && allDigits(s) && i + 1 < lines.size() &&
        !base::utf8::trimSpace(lines[i + 1]).empty() && !timeLine(i + 1)) {
      close();
      r.skipped.push_back(static_cast<int>(i + 2));
      skipBlock = true;
      continue;
    }
    // A line right above a time line is the next cue's number or identifier,
    // unless it runs on from the text of the cue above (no blank line came
    // between): then it is that cue's last line. A line of digits only is
    // always a number.
    if (timeLine(i + 1) && (allDigits(s) || cue.empty() || cue.back().afterBlank)) continue;
    if (cue.empty() || (cue.back().afterBlank && webvtt)) {
      // Text outside any cue; WebVTT ends a cue at its first blank line.
      r.unplaced++;
      continue;
    }
    if (webvtt && cue.back().texts.empty()) cue.back().first.line.Voice = voiceTag(s);
    std::string words = cleanEnds(decodeReferences(withoutTags(s, webvtt)));
    if (!words.empty()) cue.back().texts.push_back(std::move(words));
  }
  close();
  return r;
}

}  // namespace lyrics
