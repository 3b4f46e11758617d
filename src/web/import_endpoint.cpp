// "/api/import": a lyric or subtitle file sent raw, its name in "X-Name",
// read into lines for the page to show and save. Nothing is stored. "X-Sung"
// ("he" or "other") says which line of a bilingual LRC's pair is sung; the
// one that is not Hebrew when it is missing. The reply says what the file
// held: its format and encoding, the lines, how many carry a translation,
// word times or a stanza's start, how many lines were paired, the file
// lines of the cues skipped, the text that belonged to no cue, and the
// file's own tags.
#include "base/json_writer.h"
#include "base/url.h"
#include "lyrics/import.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr std::string_view kTooLarge = "הקובץ גדול מדי או שההעלאה נקטעה (עד 2MB)";
static_assert(lyrics::kImportLimit == 2 * 1024 * 1024);  // the limit the message names

}  // namespace

base::Status importEndpoint(shell::App&, Response& res, Request& req) {
  std::string name = base::url::queryUnescape(req.header("X-Name")).value_or("");
  // One byte past the limit tells a file of exactly 2 MiB from a longer one.
  auto body = readUpTo(req, lyrics::kImportLimit + 1);
  if (!body || body->size() > lyrics::kImportLimit) return base::fail(std::string(kTooLarge));
  bool hebrewSung = req.header("X-Sung") == "he";
  auto read = lyrics::importLyrics(*body, name, hebrewSung ? lyrics::Sung::kHebrew : lyrics::Sung::kOther);
  if (!read) return std::unexpected(read.error());
  int64_t translations = 0, words = 0, stanzas = 0;
  for (const store::Line& l : read->Lines) {
    translations += !l.Trans.empty();
    words += !l.Words.empty();
    stanzas += l.Stanza;
  }
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("title");
    w.string(read->Title);
    w.key("format");
    w.string(read->Format);
    w.key("encoding");
    w.string(lyrics::encodingName(read->encoding));
    w.key("lines");
    w.beginArray();
    for (const store::Line& l : read->Lines) writeLine(w, l);
    w.endArray();
    w.key("translations");
    w.integer(translations);
    w.key("words");
    w.integer(words);
    w.key("stanzas");  // stanzas after the first
    w.integer(stanzas);
    w.key("pairs");
    w.integer(read->Pairs);
    w.key("sung");
    w.string(hebrewSung ? "he" : "other");
    w.key("skipped");
    w.beginArray();
    for (int at : read->Skipped) w.integer(at);
    w.endArray();
    w.key("unplaced");
    w.integer(read->Unplaced);
    w.key("tags");
    store::writeTags(w, read->Tags);
    w.endObject();
  });
  return {};
}

}  // namespace web
