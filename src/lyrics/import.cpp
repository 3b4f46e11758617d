/*
 * Turns the bytes of a lyric file into lines ready to save, or into an error. The bytes are
 * decoded once, and the decoded text alone decides which reader runs; the name only serves to
 * refuse a subtitle or LRC name on text without times. Timed lines are then sorted, checked
 * against the limits, rounded and given their ends, in that order, since each step relies on the
 * one before. Word times are checked last, against the finished lines.
 */
#include "lyrics/import.h"
#include "store/word_times.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "lyrics/ends.h"
#include "lyrics/readers.h"

namespace lyrics {

namespace {

constexpr std::string_view kNotLyrics = "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)";

// Control characters that no text file holds; tab, the line breaks, form
// feed and DOS's end-of-file mark (0x1A) do occur in old files.
bool binary(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // The byte must be unsigned here: where char is signed, the bytes of Hebrew in UTF-8 are
    // negative and would count as below 0x20.
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f' && b != 0x1A) {
      return true;
    }
  }
  return false;
}

// The extension with its dot, in lower case: "x/SONG.LRC" gives ".lrc". The folders are cut off
// first, so "a.b/song" gives "" and not ".b/song".
std::string lowerExtension(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string ext(dot == std::string_view::npos ? "" : base.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c += 32;
  }
  return ext;
}

std::string firstCodePoints(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); k++) {
    size_t len = base::utf8::sequenceLength(s, i);
    // A length of 0 still moves one byte on, or the same byte would be read again on each round.
    i += len == 0 ? 1 : len;
  }
  return std::string(s.substr(0, i));
}

// The limits of `validLines`, each failure naming the file's line.
base::Status checkLimits(const std::vector<ReadLine>& lines) {
  if (lines.size() > store::kMaxLines) {
    // Counting from 0, this index is the first line over the limit. Timed lines are already
    // sorted, so it is the first over in start order, not always in the file's.
    return base::fail("יותר מדי שורות: אפשר עד 2,000, והקובץ עובר את המגבלה בשורה " +
                      std::to_string(lines[store::kMaxLines].fileLine));
  }
  for (const ReadLine& r : lines) {
    std::string at = std::to_string(r.fileLine);
    if (base::utf8::codePoints(r.line.Text) > store::kMaxText ||
        base::utf8::codePoints(r.line.Trans) > store::kMaxText) {
      return base::fail("שורה " + at + " בקובץ ארוכה מדי: אפשר עד 400 תווים בשורה");
    }
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(r.line.Start <= store::kMaxStart)) {
      return base::fail("הזמן בשורה " + at + " בקובץ עובר את 10 השעות");
    }
  }
  return {};
}

// To the millisecond, as the model's times are: "15.92" read as 15 + 92/100
// would otherwise be stored as 15.920000000000002.
double toMillis(double t) { return std::round(t * 1000) / 1000; }

}  // namespace

std::expected<Imported, base::Error> importLyrics(std::string_view bytes, std::string_view name,
                                                  Sung sung) {
  DecodedText decoded = decodeText(bytes);
  // Checked after decoding: raw UTF-16 holds zero bytes even in plain English text.
  if (binary(decoded.text)) return base::fail(std::string(kNotLyrics));

  Imported out;
  out.encoding = decoded.encoding;
  ReadResult read;
  switch (detectFormat(decoded.text)) {
    case Format::kLRC:
      read = readLRC(decoded.text, sung);
      out.Format = "lrc";
      break;
    case Format::kSRT:
      read = readCues(decoded.text, false);
      out.Format = "srt";
      break;
    case Format::kVTT:
      read = readCues(decoded.text, true);
      out.Format = "vtt";
      break;
    case Format::kText: {
      std::string ext = lowerExtension(name);
      if (ext == ".lrc" || ext == ".srt" || ext == ".vtt")
        return base::fail(std::string(kNotLyrics));
      read = readPlain(decoded.text);
      out.Format = "txt";
      break;
    }
  }
  if (read.lines.empty()) return base::fail(std::string(kNotLyrics));

  bool timed = out.Format != "txt";
  if (timed) {
    std::stable_sort(read.lines.begin(), read.lines.end(), [](const ReadLine& a, const ReadLine& b) {
      return a.line.Start < b.line.Start;
    });
  }
  if (auto s = checkLimits(read.lines); !s) return std::unexpected(s.error());

  out.Title = firstCodePoints(read.title, store::kMaxTitle);
  out.Lines.reserve(read.lines.size());
  for (ReadLine& r : read.lines) out.Lines.push_back(std::move(r.line));
  // Sorting can bring a stanza's first line to the front. The empty check above makes front()
  // valid.
  out.Lines.front().Stanza = false;
  for (store::Line& l : out.Lines) {
    l.Start = toMillis(l.Start);
    l.End = toMillis(l.End);
    for (double& w : l.Words) w = toMillis(w);
  }
  if (out.Format == "lrc") tidyEnds(out.Lines);
  if (out.Format == "srt" || out.Format == "vtt") fillEnds(out.Lines);
  out.Tags = std::move(read.tags);
  out.Skipped = std::move(read.skipped);
  out.Unplaced = read.unplaced;
  out.Pairs = read.pairs;
  // Word times that do not fit their line once the ends are known go; the
  // line keeps its own times.
  for (size_t i = 0; i < out.Lines.size(); i++) {
    // With words at 1 and 5 seconds and the next line at 4, the second word does not fit, so both
    // times go.
    if (!store::validWordTimes(out.Lines, i)) out.Lines[i].Words.clear();
  }
  return out;
}

}  // namespace lyrics
