// The text exports: SubRip subtitles, LRC karaoke lyrics and the plain lyrics
// sheet, and the base name of export files. All pure: they read the project
// and build a string. The timed kinds write the lines as `timedLines` gives
// them (in time order, without the lines that have no time yet); the sheet
// writes every line in its stored order. Each output line ends in a single
// line feed (the caller adds the byte-order mark and any carriage returns).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/project.h"

namespace exports {

// "HH:MM:SS" + sep + "mmm", rounded to the nearest millisecond (halves up).
// Hours are not wrapped: 360000 s give "100:00:00,000" with sep ",".
std::string clock(double seconds, std::string_view sep);

// Whole hundredths of a second, rounded half up; below zero counts as zero.
int64_t hundredths(double seconds);

// "mm:ss.cc", the time of an LRC tag (minutes are not wrapped).
std::string lrcTime(double seconds);

// One cue per timed line, numbered from 1, ending no later than the next
// later start; lines that start together share a cue, and a line with
// nothing to show only ends the cue before it. With `translationOnly` a line that has a
// translation shows only it; otherwise with `withTrans` it shows the text and
// under it the translation; else the text alone. With `forPlayers` every text
// line that holds Hebrew is wrapped for players (`rightToLeft`).
std::string toSRT(const store::Project& p, bool withTrans, bool translationOnly,
                  bool forPlayers = false);

// WebVTT: the "WEBVTT" header and an empty line, then the cues of `toSRT`
// with "." before the milliseconds and "&", "<" and ">" written as character
// references (cue text is markup in WebVTT); a voice's line begins with its
// voice tag ("<v קול 2>", the names of `voiceName`). SubRip writes no voice.
std::string toVTT(const store::Project& p, bool withTrans, bool translationOnly,
                  bool forPlayers = false);

// "[ti:title]", the song's file tags ("[ar:…]", "[al:…]"…), "[by:maker ·
// site]", then "[mm:ss.cc]text" per line (start
// times only, rounded to hundredths; minutes are not wrapped). With
// `withTrans` a translated line is followed by its translation under the same
// time tag, the form that players showing two lyric lines read. `forPlayers`
// as for `toSRT`. A voice's line begins with the speaker's prefix that duet
// files use and the reader takes back: "v1: ", "v2: ", "D: " (both).
std::string toLRC(const store::Project& p, bool withTrans = false, bool forPlayers = false);

// Enhanced LRC: as `toLRC`, but a line with word times has the tag of each
// word's time before it ("[00:01.00]<00:01.00>one <00:01.50>two"), its words
// one space apart. Such lines are written as they are even with
// `forPlayers`: players of word times lay the words out one by one.
std::string toELRC(const store::Project& p, bool withTrans = false, bool forPlayers = false);

// A subtitle line as players without full bidirectional support show it right:
// a line holding Hebrew is embedded right to left (U+202B ... U+202C, which
// libass and browsers honour also for lines that begin with a Latin word or a
// digit); other lines stay as they are.
std::string rightToLeft(std::string_view line);

// The title, an empty line, the stanzas each followed by an empty line (with
// `withTrans` each translation under its line, indented by four spaces), then
// the credit line. Where the voice changes (`voiceLabel`) its name and a
// colon stand on a line of their own above the line.
std::string toTXT(const store::Project& p, bool withTrans);

}  // namespace exports
