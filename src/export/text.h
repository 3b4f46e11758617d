// The text exports: SubRip subtitles, LRC karaoke lyrics and the plain lyrics
// sheet, and the base name of export files. All pure: they read the project
// and build a string. Lines are written in their stored order, every one of
// them, and each output line ends in a single line feed (the caller adds the
// byte-order mark and any carriage returns).
#pragma once

#include <string>
#include <string_view>

#include "store/project.h"

namespace exports {

// "HH:MM:SS" + sep + "mmm", rounded to the nearest millisecond (halves up).
// Hours are not wrapped: 360000 s give "100:00:00,000" with sep ",".
std::string clock(double seconds, std::string_view sep);

// One cue per line, numbered from 1. With `translationOnly` a line that has a
// translation shows only it; otherwise with `withTrans` it shows the text and
// under it the translation; else the text alone.
std::string toSRT(const store::Project& p, bool withTrans, bool translationOnly);

// "[ti:title]", "[by:maker · site]", then "[mm:ss.cc]text" per line (start
// times only, rounded to hundredths; minutes are not wrapped).
std::string toLRC(const store::Project& p);

// The title, an empty line, the stanzas each followed by an empty line (with
// `withTrans` each translation under its line, indented by four spaces), then
// the credit line.
std::string toTXT(const store::Project& p, bool withTrans);

// A safe base name from a title: trimmed, without < > : " / \ | ? * and
// control characters, without dots and spaces at either end, at most 60 code
// points; "שיר" when nothing is left.
std::string fileName(std::string_view title);

}  // namespace exports
