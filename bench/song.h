// What the in-process benchmarks share: the song they measure and a home
// folder of their own.
#pragma once

#include <string>

#include "store/project.h"

// The largest song the editor allows: 2,000 lines whose texts (Latin
// letters) and translations (Hebrew) are 400 code points each, in stanzas of
// eight lines (a pause of more than 3.5 s between stanzas). `id` names it;
// a smaller `count` keeps only the song's first lines (an ordinary song has
// 40 to 80).
store::Project benchSong(const std::string& id = "0123456789abcdef", size_t count = 2000);

// Points HOME at `name` inside one temporary folder made for this run (and
// removed at exit), with the XDG folders unset, so the program's folders lie
// there. Gives that home folder.
std::string useHome(const std::string& name);
