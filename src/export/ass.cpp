#include "export/ass.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "export/cue_order.h"
#include "export/text.h"
#include "store/word_times.h"

namespace exports {

namespace {

// Colours are &HAABBGGRR; the karaoke fill paints a word in the primary
// colour from its time on, and in the secondary colour before. Encoding -1
// makes libass (ffmpeg, mpv, VLC) lay out the whole line at once with its
// direction found from its letters; with any other value it orders the pieces
// between the "{\k}" commands left to right, and a Hebrew line comes out with
// its words backwards.
constexpr std::string_view kHeader =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "WrapStyle: 0\n"
    "ScaledBorderAndShadow: yes\n"
    "PlayResX: 1920\n"
    "PlayResY: 1080\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Lyrics,Arial,72,&H0000C8FF,&H00FFFFFF,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,"
    "1,4,2,2,80,80,70,-1\n";

// A duet's styles, after the one above: the first voice as everyone, the
// second sky blue (waiting in a paler blue), both gold (waiting in pale gold).
constexpr std::string_view kVoiceStyles =
    "Style: Voice1,Arial,72,&H0000C8FF,&H00FFFFFF,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,"
    "1,4,2,2,80,80,70,-1\n"
    "Style: Voice2,Arial,72,&H00FFD36F,&H00FFF4DF,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,"
    "1,4,2,2,80,80,70,-1\n"
    "Style: Both,Arial,72,&H0000C8FF,&H00AEE7FB,&H00000000,&H80000000,-1,0,0,0,100,100,0,0,"
    "1,4,2,2,80,80,70,-1\n";

constexpr std::string_view kEvents =
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// "H:MM:SS.CC" of a count of hundredths.
std::string assTime(int64_t cs) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64,
                cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
  return buf;
}

// Text as plain text on one line: the characters that open and close
// commands, and the backslash that starts one, as their full-width
// look-alikes; control characters as spaces.
std::string plainWord(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    switch (c) {
      case '{': out += "\uFF5B"; break;
      case '}': out += "\uFF5D"; break;
      case '\\': out += "\uFF3C"; break;
      default: out += c;
    }
  }
  return out;
}

std::string_view styleOf(store::Voice v) {
  switch (v) {
    case store::kVoice1: return "Voice1";
    case store::kVoice2: return "Voice2";
    case store::kBothVoices: return "Both";
    case store::kEveryone: break;
  }
  return "Lyrics";
}

std::string dialogue(const std::vector<store::Line>& lines, const Cue& cue) {
  size_t i = cue.index;
  const store::Line& l = lines[i];
  std::vector<std::string_view> words = store::lineWords(l.Text);
  std::vector<double> times = l.Words;
  if (times.size() != words.size()) times = store::estimateWordTimes(lines, i);

  int64_t from = hundredths(l.Start), until = hundredths(cue.end);
  std::string text;
  int64_t at = from;
  for (size_t k = 0; k < words.size(); k++) {
    int64_t begins = std::max(hundredths(times[k]), at);
    if (k == 0 && begins > at) text += "{\\k" + std::to_string(begins - at) + "}";
    int64_t ends = k + 1 < words.size() ? std::max(hundredths(times[k + 1]), begins)
                                        : std::max(until, begins);
    if (k > 0) text += ' ';
    text += "{\\k" + std::to_string(ends - begins) + "}" + plainWord(words[k]);
    at = ends;
  }
  return "Dialogue: 0," + assTime(from) + "," + assTime(until) + "," +
         std::string(styleOf(store::voiceOf(l))) + ",,0,0,0,," + text + "\n";
}

}  // namespace

std::string toASS(const store::Project& p) {
  std::string out(kHeader);
  out.insert(out.find('\n') + 1, "Title: " + plainWord(p.Title) + "\n");
  bool duet = std::any_of(p.Lines.begin(), p.Lines.end(),
                          [](const store::Line& l) { return store::voiceOf(l) != store::kEveryone; });
  if (duet) out += kVoiceStyles;
  out += kEvents;
  for (const Cue& c : timedLines(p.Lines).cues) {
    // An empty line only ends the one before it.
    if (!store::lineWords(c.line->Text).empty()) out += dialogue(p.Lines, c);
  }
  return out;
}

}  // namespace exports
