// The readers of the lyric formats, over text already decoded to UTF-8. Each
// gives the lines in file order (several LRC time tags give several lines),
// each with the number of the file line it came from, for error messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/project.h"

namespace lyrics {

struct ReadLine {
  store::Line line;
  int fileLine = 0;       // 1-based
  bool background = false;  // an LRC [bg:] line: never paired as a translation
};

struct ReadResult {
  std::string title;  // LRC's [ti:], else empty
  std::vector<ReadLine> lines;
  store::Tags tags;           // LRC's other ID tags ([ar:], [al:], ...), in file order
  std::vector<int> skipped;   // the file lines of cues whose times could not be read
  int unplaced = 0;           // text lines that belong to no cue (LRC: that have no time)
  int pairs = 0;              // LRC lines paired as a line and its translation
};

// Which line of a bilingual LRC's pair is sung: the one that is not Hebrew
// (the song's translation is Hebrew), or the Hebrew one (a Hebrew or Yiddish
// song that carries a translation into another language).
enum class Sung { kOther, kHebrew };

// Which reader a text is for, judged from the text alone: a "WEBVTT" first
// line; else a line of cue times ("00:00:01,000 --> 00:00:02,000"); else a
// line that begins with an LRC time tag ("[01:02.50]", or a word tag
// "<01:02.50>"); else plain text.
enum class Format { kLRC, kSRT, kVTT, kText };
Format detectFormat(std::string_view text);

// LRC: time tags [mm:ss.xx], [mm:ss], [mm:ss:xx] (and [h:mm:ss.xx]; spaces
// inside and seconds of three digits are read too), several on a line giving
// a line each; [offset:±ms] applied to every time (a positive offset shows
// the lines earlier); [ti:] as the title; [by:] dropped (the exports write
// their own), [re:] and [ve:] too (they name the program that wrote the
// file); other ID tags kept in `tags`. Word tags, <mm:ss.xx> (A2) or
// [mm:ss.xx] after the text has begun, are removed from the text with the
// space around them, and become the line's word times when every word has
// one; when the first word's tag is not the line's, the line starts with its
// first word, as long as that stays between the lines around it (else the
// word times go). A line of word tags alone starts with its first word. A
// speaker's prefix is taken off the text and gives the line its voice: "v1:"
// and "F:" the first, "v2:" and "M:" the second, "D:" both (another "vN:"
// none); a [bg: …] line of
// background voices is a line of its own in parentheses. A timed line with
// no text is kept, empty. Two lines at the same time, one Hebrew and one not,
// become one line with its translation, the sung one chosen by `sung`. A
// line after a blank one begins a stanza. Text lines without a time are
// skipped and counted in `unplaced`.
ReadResult readLRC(std::string_view text, Sung sung = Sung::kOther);

// SubRip (`webvtt` false) and WebVTT: cues of an optional number or
// identifier, a time line, and text lines up to a blank line. Times
// [h:]mm:ss with "," or "." before the fraction; cue settings after the end
// time ignored; markup removed (WebVTT: every tag; SubRip, which escapes
// nothing: the tags its players know, <i> <b> <u> <s> <font>, and {\an8}
// overrides); WebVTT's header, NOTE, STYLE and REGION blocks skipped and its
// character references decoded (in SubRip too, where writers put them). A
// voice tag at the start of a WebVTT cue that names a voice as the exports
// write them ("<v קול 1>", "<v קול 2>", "<v יחד>") gives the cue's line that
// voice. A dialogue cue ("- …" under "- …") gives a line per speaker at the cue's
// times; a cue of two text lines of which only the second is Hebrew is a
// line with its translation; other cues' lines are joined with a space.
// Time lines are read as players read them (`cueTimes`); a cue whose time
// line cannot be read is skipped and its line listed in `skipped`. A line
// right above a time line is the next cue's identifier unless it runs on
// from the cue above without a blank line. SubRip text after a blank line
// inside a cue stays with that cue; WebVTT ends a cue there, as its standard
// says, and text outside a cue is counted in `unplaced`.
ReadResult readCues(std::string_view text, bool webvtt);

// The inside of an LRC time tag ("01:02.50", "01:02", "01:02:50",
// "1:01:02.50") in seconds; nothing when it is not one.
std::optional<double> lrcTime(std::string_view tag);

// A cue time line's two times ("00:00:01,000 --> 00:00:02.5 align:start"):
// arrows "- >" and "-- >" too, full-width "，" "：", form feeds and tabs as
// white space, anything after the end time (cue settings, with or without a
// space) ignored. Nothing when the line is not one.
struct CueTimes {
  double start, end;
};
std::optional<CueTimes> cueTimes(std::string_view line);

// Plain text: every line that is not blank is a line with no times; a line
// after a blank one begins a stanza.
ReadResult readPlain(std::string_view text);

}  // namespace lyrics
