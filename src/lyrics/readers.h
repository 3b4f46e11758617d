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
  int fileLine = 0;  // 1-based
};

struct ReadResult {
  std::string title;  // LRC's [ti:], else empty
  std::vector<ReadLine> lines;
};

// Which reader a text is for, judged from the text alone: a "WEBVTT" first
// line; else a line of cue times ("00:00:01,000 --> 00:00:02,000"); else a
// line that begins with an LRC time tag ("[01:02.50]"); else plain text.
enum class Format { kLRC, kSRT, kVTT, kText };
Format detectFormat(std::string_view text);

// LRC: time tags [mm:ss.xx], [mm:ss], [mm:ss:xx] (and [h:mm:ss.xx]), several
// on a line giving a line each; [offset:±ms] applied to every time (a
// positive offset shows the lines earlier); [ti:] as the title, other
// metadata ignored; <mm:ss.xx> word tags (A2) read as
// the line's word times when every word has one, dropped otherwise. Two lines at the same time,
// one Hebrew and one not, become one line with its translation. A line after
// a blank one begins a stanza. Lines without a time tag are skipped.
ReadResult readLRC(std::string_view text);

// SubRip (`webvtt` false) and WebVTT: cues of an optional number or
// identifier, a time line, and text lines up to a blank line. Times
// [h:]mm:ss with "," or "." before the fraction; cue settings after the end
// time ignored; markup removed (WebVTT: every tag; SubRip, which escapes
// nothing: the tags its players know, <i> <b> <u> <s> <font>, and {\an8}
// overrides); WebVTT's header, NOTE, STYLE and REGION blocks skipped and its
// character references decoded. A cue of two text lines of which only the second is Hebrew is a
// line with its translation; other cues' lines are joined with a space.
ReadResult readCues(std::string_view text, bool webvtt);

// The inside of an LRC time tag ("01:02.50", "01:02", "01:02:50",
// "1:01:02.50") in seconds; nothing when it is not one.
std::optional<double> lrcTime(std::string_view tag);

// A cue time line's two times ("00:00:01,000 --> 00:00:02.5 align:start");
// nothing when the line is not one.
struct CueTimes {
  double start, end;
};
std::optional<CueTimes> cueTimes(std::string_view line);

// Plain text: every line that is not blank is a line with no times; a line
// after a blank one begins a stanza.
ReadResult readPlain(std::string_view text);

}  // namespace lyrics
