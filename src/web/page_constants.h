// The server's constants the page needs, sent to it once as one JSON object
// in the page's "__SERVER__" placeholder (web/router.h), so that each is
// typed once, here in C++:
//   "version"      the program's version
//   "media"        the accepted media extensions (store/media_types.h)
//   "maxMedia"     the largest media file, in bytes
//   "maxImport"    the largest lyric file taken (lyrics/import.h)
//   "maxTitle"     a title's and a line's limits, in code points
//   "maxText"        (store/project.h)
//   "maxBooklet"   the most songs of a booklet, and its name's limit in
//   "maxBookletName" code points (export/booklet.h)
//   "stages"       a running job's stages in order (shell/app.h)
//   "exports"      {kind: what a song needs for it to be offered, or ""}
//                  for every export kind (export/export_file.h)
//   "credit"       the credit line of the lyric sheets (export/credit.h)
//   "videoSuffix"  what follows the title in a karaoke video's file name
//                  (export/video_stream.h)
//   "keyPage"      the web pages the page may open: where a Gemini key is
//   "terms"          made, and the Gemini API terms (export/openable.h)
#pragma once

#include <string>

namespace web {

std::string pageConstants();

}  // namespace web
