// SubRip and WebVTT: blocks of cues separated by blank lines.
#include <optional>

#include "base/utf8.h"
#include "lyrics/readers.h"
#include "lyrics/text_lines.h"

namespace lyrics {

namespace {

// A cue time at s[i]: [h+:]mm:ss, then "," or "." and one to three digits of
// fraction (SubRip writers differ; some leave the fraction out). Advances i.
std::optional<double> cueTime(std::string_view s, size_t& i) {
  long parts[3];
  int n = 0;
  for (;;) {
    size_t from = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - from < 6) v = v * 10 + (s[i++] - '0');
    if (i == from) return std::nullopt;
    parts[n++] = v;
    if (n < 3 && i + 1 < s.size() && s[i] == ':' && s[i + 1] >= '0' && s[i + 1] <= '9') {
      i++;
      continue;
    }
    break;
  }
  if (n < 2) return std::nullopt;
  double t = n == 3 ? parts[0] * 3600.0 + parts[1] * 60.0 + parts[2] : parts[0] * 60.0 + parts[1];
  if (i < s.size() && (s[i] == ',' || s[i] == '.')) {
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

bool isSpace(char c) { return c == ' ' || c == '\t'; }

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

struct Cue {
  ReadLine first;
  std::vector<std::string> texts;
};

ReadLine finish(Cue& cue) {
  ReadLine r = std::move(cue.first);
  auto& t = cue.texts;
  if (t.size() == 2 && !base::utf8::hasHebrew(t[0]) && base::utf8::hasHebrew(t[1])) {
    r.line.Text = t[0];
    r.line.Trans = t[1];
    return r;
  }
  for (const std::string& s : t) {
    if (!r.line.Text.empty()) r.line.Text += ' ';
    r.line.Text += s;
  }
  return r;
}

}  // namespace

std::optional<CueTimes> cueTimes(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isSpace(line[i])) i++;
  auto start = cueTime(line, i);
  if (!start) return std::nullopt;
  while (i < line.size() && isSpace(line[i])) i++;
  if (line.substr(i, 3) != "-->") return std::nullopt;
  i += 3;
  while (i < line.size() && isSpace(line[i])) i++;
  auto end = cueTime(line, i);
  if (!end || (i < line.size() && !isSpace(line[i]))) return std::nullopt;
  return CueTimes{*start, *end};
}

ReadResult readCues(std::string_view text, bool webvtt) {
  ReadResult r;
  std::vector<std::string_view> lines = splitLines(text);
  std::optional<Cue> cue;
  bool blockStart = true, skipBlock = false;
  auto close = [&] {
    if (cue) r.lines.push_back(finish(*cue));
    cue.reset();
  };
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view s = lines[i];
    if (base::utf8::trimSpace(s).empty()) {
      close();
      blockStart = true;
      skipBlock = false;
      continue;
    }
    if (blockStart && webvtt) {
      skipBlock = startsWord(s, "NOTE") || startsWord(s, "STYLE") || startsWord(s, "REGION");
    }
    blockStart = false;
    if (skipBlock) continue;
    if (auto t = cueTimes(s)) {
      close();
      cue.emplace();
      cue->first.line.Start = t->start;
      cue->first.line.End = t->end;
      cue->first.fileLine = static_cast<int>(i + 1);
      continue;
    }
    // A cue number or identifier stands right above the time line; with it a
    // cue that lacks its blank line still begins where it should.
    if (i + 1 < lines.size() && cueTimes(lines[i + 1])) continue;
    if (!cue) continue;  // the WebVTT header, or text outside any cue
    std::string clean = withoutTags(s, webvtt);
    std::string words = cleanEnds(webvtt ? decodeReferences(clean) : clean);
    if (!words.empty()) cue->texts.push_back(std::move(words));
  }
  close();
  return r;
}

}  // namespace lyrics
