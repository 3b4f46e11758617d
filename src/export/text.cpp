#include "export/text.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "base/utf8.h"
#include "export/credit.h"
#include "export/cue_order.h"
#include "export/sheet.h"
#include "store/word_times.h"

namespace exports {

namespace {

// Whole units of `seconds` * `scale`, rounded half up. Below zero counts as
// zero and huge values are capped, so the conversion is always defined
// (a hand-edited record can hold any number).
int64_t units(double seconds, double scale) {
  double v = seconds * scale + 0.5;
  if (!(v >= 0)) return 0;
  if (v >= 9e18) return 9'000'000'000'000'000'000;
  return static_cast<int64_t>(v);
}

}  // namespace

std::string clock(double seconds, std::string_view sep) {
  int64_t ms = units(seconds, 1000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60);
  char rest[8];
  std::snprintf(rest, sizeof rest, "%03" PRId64, ms % 1000);
  std::string out = buf;
  out += sep;
  out += rest;
  return out;
}

int64_t hundredths(double seconds) { return units(seconds, 100); }

std::string lrcTime(double seconds) {
  int64_t cs = units(seconds, 100);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ".%02" PRId64, cs / 6000,
                cs / 100 % 60, cs % 100);
  return buf;
}

std::string rightToLeft(std::string_view line) {
  if (!base::utf8::hasHebrew(line)) return std::string(line);
  return "\u202B" + std::string(line) + "\u202C";
}

namespace {

// WebVTT cue text is markup: its three special characters as references.
std::string vttEscaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The cues shared by SubRip and WebVTT; `vtt` picks the separator before the
// milliseconds and the escaping. A line with nothing to show is not written:
// its start only ends the cue before it (an LRC's empty line clears the
// screen). Lines that start at the same moment share one cue.
std::string cues(const store::Project& p, bool withTrans, bool translationOnly, bool forPlayers,
                 bool vtt) {
  size_t total = 0;
  for (const store::Line& l : p.Lines) total += l.Text.size() + l.Trans.size() + 48;
  std::string out;
  out.reserve(total);
  auto text = [&](std::string_view s) {
    std::string t = forPlayers ? rightToLeft(s) : std::string(s);
    return vtt ? vttEscaped(t) : t;
  };
  auto shown = [&](const store::Line& l) -> std::string {
    bool hasText = !base::utf8::trimSpace(l.Text).empty();
    bool hasTrans = !base::utf8::trimSpace(l.Trans).empty();
    if (translationOnly && hasTrans) return text(l.Trans);
    if (withTrans && hasTrans) return hasText ? text(l.Text) + "\n" + text(l.Trans) : text(l.Trans);
    return hasText ? text(l.Text) : "";
  };
  // WebVTT names a voice's lines with its voice tag; SubRip has none.
  auto cueText = [&](const store::Line& l) -> std::string {
    std::string t = shown(l);
    store::Voice v = store::voiceOf(l);
    if (!vtt || t.empty() || v == store::kEveryone) return t;
    return "<v " + std::string(voiceName(v)) + ">" + t;
  };
  TimedLines timed = timedLines(p.Lines);
  const std::vector<Cue>& all = timed.cues;
  int n = 0;
  for (size_t k = 0; k < all.size();) {
    std::string body;
    double end = all[k].end;
    size_t next = k;
    for (; next < all.size() && all[next].start == all[k].start; next++) {
      std::string t = cueText(*all[next].line);
      if (t.empty()) continue;
      if (!body.empty()) body += '\n';
      body += t;
      end = std::max(end, all[next].end);
    }
    if (!body.empty()) {
      out += std::to_string(++n);
      out += '\n';
      out += clock(all[k].start, vtt ? "." : ",");
      out += " --> ";
      out += clock(end, vtt ? "." : ",");
      out += '\n';
      out += body;
      out += "\n\n";
    }
    k = next;
  }
  return out;
}

}  // namespace

std::string toSRT(const store::Project& p, bool withTrans, bool translationOnly, bool forPlayers) {
  return cues(p, withTrans, translationOnly, forPlayers, false);
}

std::string toVTT(const store::Project& p, bool withTrans, bool translationOnly, bool forPlayers) {
  return "WEBVTT\n\n" + cues(p, withTrans, translationOnly, forPlayers, true);
}

namespace {

// The words of `l`, each after the tag of its time, one space apart; its text
// as it stands when its word times do not fit it.
std::string timedWords(const store::Line& l) {
  std::vector<std::string_view> words = store::lineWords(l.Text);
  if (words.size() != l.Words.size()) return l.Text;
  std::string out;
  for (size_t k = 0; k < words.size(); k++) {
    if (k > 0) out += ' ';
    out += "<" + lrcTime(l.Words[k]) + ">";
    out += words[k];
  }
  return out;
}

// The speaker's prefix of a voice's lines in LRC ("v1: ", "v2: ", "D: "),
// empty for everyone's.
std::string_view lrcVoice(store::Voice v) {
  switch (v) {
    case store::kVoice1: return "v1: ";
    case store::kVoice2: return "v2: ";
    case store::kBothVoices: return "D: ";
    case store::kEveryone: break;
  }
  return "";
}

std::string lrc(const store::Project& p, bool withTrans, bool forPlayers, bool withWords) {
  std::string out = "[ti:" + p.Title + "]\n";
  // The imported file's own tags, between the title and the maker. Left
  // out: one that would not stay a tag (a line break, a "]"), and those this
  // file writes itself or that would move its times.
  for (const auto& [key, value] : p.FileTags) {
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool own = lower == "ti" || lower == "by" || lower == "offset";
    if (!own && store::validTag(key, value)) out += "[" + key + ":" + value + "]\n";
  }
  out += "[by:Tavrinel \u00b7 " + std::string(kSiteHost) + "]\n";
  auto line = [&](const std::string& tag, std::string_view text) {
    out += tag;
    out += forPlayers ? rightToLeft(text) : std::string(text);
    out += '\n';
  };
  for (const Cue& c : timedLines(p.Lines).cues) {
    const store::Line& l = *c.line;
    // The sung line names its voice as duet files do, as the reader takes it.
    std::string tag = "[" + lrcTime(l.Start) + "]";
    std::string_view voice = lrcVoice(store::voiceOf(l));
    if (withWords && !l.Words.empty()) {
      out += tag + std::string(voice) + timedWords(l) + "\n";
    } else {
      out += tag;
      out += voice;
      line("", l.Text);
    }
    if (withTrans && !l.Trans.empty()) line(tag, l.Trans);
  }
  return out;
}

}  // namespace

std::string toLRC(const store::Project& p, bool withTrans, bool forPlayers) {
  return lrc(p, withTrans, forPlayers, false);
}

std::string toELRC(const store::Project& p, bool withTrans, bool forPlayers) {
  return lrc(p, withTrans, forPlayers, true);
}

std::string toTXT(const store::Project& p, bool withTrans) {
  std::string out = p.Title + "\n\n";
  for (const auto& stanza : stanzas(p.Lines)) {
    for (const store::Line* l : stanza) {
      // Where the voice changes, its name on a line of its own.
      std::string_view label = voiceLabel(p.Lines, static_cast<size_t>(l - p.Lines.data()));
      if (!label.empty()) out += std::string(label) + ":\n";
      out += l->Text + "\n";
      if (withTrans && !l->Trans.empty()) out += "    " + l->Trans + "\n";
    }
    out += "\n";
  }
  out += creditLine() + "\n";
  return out;
}

}  // namespace exports
