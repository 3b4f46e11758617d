// Plain text, and the choice of reader.
#include "base/utf8.h"
#include "lyrics/readers.h"
#include "lyrics/text_lines.h"

namespace lyrics {

// Splits a text into lyric lines and picks the reader that suits a text, both over the pieces from
// splitLines. readPlain counts blank pieces too, so fileLine stays the number in the file.
// detectFormat goes through the whole text once per format, and plain text is what remains.
ReadResult readPlain(std::string_view text) {
  ReadResult r;
  bool afterBlank = false;
  int n = 0;
  for (std::string_view raw : splitLines(text)) {
    n++;
    std::string words = cleanEnds(raw);
    if (words.empty()) {
      // Blank lines ahead of the first text begin no stanza: of "", "a", "", "", "b" only b is
      // marked.
      afterBlank = !r.lines.empty();
      continue;
    }
    ReadLine l;
    l.line.Text = std::move(words);
    l.line.Stanza = afterBlank;
    l.fileLine = n;
    r.lines.push_back(std::move(l));
    afterBlank = false;
  }
  return r;
}

namespace {

bool startsWithTimeTag(std::string_view line) {
  std::string_view s = base::utf8::trimSpace(line);
  // A line timed by its words alone ("<00:00.02>a<00:01.00>l").
  if (s.starts_with('<')) {
    size_t close = s.find('>');
    return close != std::string_view::npos && lrcTime(s.substr(1, close - 1));
  }
  // Metadata tags may stand before the first time tag on its line.
  while (s.starts_with('[')) {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return false;
    if (lrcTime(s.substr(1, close - 1))) return true;
    s = s.substr(close + 1);
  }
  return false;
}

}  // namespace

Format detectFormat(std::string_view text) {
  std::vector<std::string_view> lines = splitLines(text);
  if (!lines.empty()) {
    std::string_view first = lines[0];
    // The size test comes first, so first[6] is read only when it exists; "WEBVTTx" is no header.
    if (first.starts_with("WEBVTT") &&
        (first.size() == 6 || first[6] == ' ' || first[6] == '\t')) {
      return Format::kVTT;
    }
  }
  // A cue time on any line outranks a time tag on an earlier one.
  for (std::string_view l : lines) {
    if (cueTimes(l)) return Format::kSRT;
  }
  for (std::string_view l : lines) {
    if (startsWithTimeTag(l)) return Format::kLRC;
  }
  return Format::kText;
}

}  // namespace lyrics
