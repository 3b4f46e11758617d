// Karaoke subtitles in the Advanced SubStation Alpha form, for people who
// make karaoke videos: each word lights up as it is sung.
#pragma once

#include <string>

#include "store/project.h"

namespace exports {

// The script: its info (the title, a 1920 x 1080 frame), one style for the
// lyrics (a font with Hebrew letters, centred at the bottom, the words in
// white until sung and gold from then on), for a song with voices a style of
// each voice beside it ("Voice1" as the lyrics, "Voice2" in sky blue, "Both"
// waiting in pale gold), and one dialogue event per line in its voice's style,
// from its start to its end, with "{\k<centiseconds>}" before each word. A
// line without word times of its own gets the estimate
// (`store::estimateWordTimes`). The words are written one space apart;
// "{", "}" and "\" in them, which the form reads as commands, come out as
// look-alike characters. Events follow `timedLines`: in time order, lines
// without a time left out, none shown past a later line's start; an empty
// line writes no event and only ends the one before it.
std::string toASS(const store::Project& p);

}  // namespace exports
