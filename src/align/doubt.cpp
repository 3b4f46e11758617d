/*
 * Sets Check on song lines whose times or words look doubtful. One pass works from the lines
 * alone: length, overlap, order, repeats, letters per second against the song's median, and stage
 * notes or thanks. The other compares the lines with the loudness read from the song's peaks data.
 * Both compare a line with its neighbours, so the order of the list matters. Both only ever set
 * the flag, so they can run in either order and a mark made earlier stays.
 */
#include "align/doubt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "base/utf8.h"
#include "store/peaks.h"
#include "store/word_times.h"

namespace align {

namespace {

constexpr double kShortest = 0.3, kLongest = 15, kOverlap = 1;
// Times are decimals held in binary: 4.3 - 4.0 is a hair under 0.3.
constexpr double kSlack = 1e-9;
constexpr double kDenser = 2;            // times the song's median letters a second
constexpr size_t kDenseLetters = 8, kDenseLines = 4;
constexpr double kLongGap = 6;           // seconds between lines
constexpr double kLoud = 0.5;            // of the song's median loudness, in every second of a gap

// The words of a text as runs of Latin or Hebrew letters, Latin lower-cased.
std::vector<std::string> plainWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  // The loop runs one step past the end: there c stays 0, which counts as a separator and pushes
  // the last word.
  for (size_t i = 0; i <= text.size();) {
    char32_t c = 0;
    size_t len = 1;
    if (i < text.size()) {
      len = base::utf8::sequenceLength(text, i);
      // A zero length means bytes that don't decode; they are stepped over one at a time and end
      // the current word.
      if (len) c = base::utf8::decode(text, i, len);
      else len = 1;
    }
    bool latin = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool hebrew = c >= 0x05D0 && c <= 0x05EA;
    if (latin) word += static_cast<char>(c | 0x20);
    else if (hebrew) word.append(text.substr(i, len));
    else if (!word.empty()) out.push_back(std::move(word)), word.clear();
    i += len;
  }
  return out;
}

// The page's doubt rules (doubt.js) hold the same words.
const std::set<std::string, std::less<>> kThanks = {"thank", "thanks", "תודה"};
const std::set<std::string, std::less<>> kThanksToo = {
    "you", "so", "much", "very", "all", "everyone", "everybody", "guys", "goodnight", "good",
    "night", "and", "for", "listening", "coming", "רבה", "לכם", "לכולם", "ערב", "טוב", "לילה",
    "שלום", "מאוד", "ולילה", "וערב"};
const std::set<std::string, std::less<>> kStage = {
    "instrumental", "music", "applause", "interlude", "solo", "intro", "outro", "chorus",
    "verse", "bridge", "laughter", "cheering", "מוזיקה", "נגינה", "מחיאות", "כפיים",
    "אינסטרומנטלי", "סולו", "פתיחה", "סיום", "פזמון", "מעבר", "צחוק"};
// These mark a note even without brackets. The other stage words need round ones: "(bridge)" is a
// note, while "bridge" may be sung.
const std::set<std::string, std::less<>> kStageAlone = {
    "instrumental", "music", "applause", "interlude", "מוזיקה", "נגינה", "מחיאות", "אינסטרומנטלי"};

// True for an empty list, so callers must rule that out first.
bool allIn(const std::vector<std::string>& words, const std::set<std::string, std::less<>>& a,
           const std::set<std::string, std::less<>>& b) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return a.contains(w) || b.contains(w); });
}

bool anyIn(const std::vector<std::string>& words, const std::set<std::string, std::less<>>& a) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return a.contains(w); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Loudness of each second of the song: the mean height of its buckets.
std::vector<double> secondsLoudness(std::string_view peaks, double bucket) {
  size_t count = (peaks.size() - store::kPeaksHeader) / 2;
  // Buckets per second, rounded: 0.05 s buckets give 20.
  size_t per = std::max<size_t>(1, static_cast<size_t>(1 / bucket + 0.5));
  std::vector<double> out;
  for (size_t b = 0; b < count; b += per) {
    double sum = 0;
    // The last second may be short, so it is averaged over the buckets it has.
    size_t n = std::min(per, count - b);
    for (size_t k = b; k < b + n; k++) {
      auto lo = static_cast<int8_t>(peaks[store::kPeaksHeader + 2 * k]);
      auto hi = static_cast<int8_t>(peaks[store::kPeaksHeader + 2 * k + 1]);
      sum += hi - lo;
    }
    out.push_back(sum / n);
  }
  return out;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 1, 2,
// 3, 4 gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + v.size() / 2;
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

}  // namespace

std::vector<bool> denseLines(const std::vector<store::Line>& lines) {
  std::vector<double> rate(lines.size(), 0);
  std::vector<size_t> letters(lines.size(), 0);
  std::vector<double> rates;
  for (size_t i = 0; i < lines.size(); i++) {
    for (std::string_view w : store::lineWords(lines[i].Text)) letters[i] += store::singingLetters(w);
    double length = lines[i].End - lines[i].Start;
    // Lines without letters or with no positive length keep rate 0 and stay out of the median.
    if (letters[i] && length > 0) rates.push_back(rate[i] = letters[i] / length);
  }
  std::vector<bool> out(lines.size(), false);
  if (rates.size() < kDenseLines) return out;
  double middle = median(rates);
  for (size_t i = 0; i < lines.size(); i++) {
    // With a median of 5 letters a second, 12 letters in 1 s are dense (12 > 10), but 7 letters in
    // half a second are not, being under 8.
    out[i] = letters[i] >= kDenseLetters && rate[i] > kDenser * middle + kSlack;
  }
  return out;
}

bool isStageNote(std::string_view text) {
  std::string_view t = trim(text);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return true;
  bool round = t.size() >= 2 && t.front() == '(' && t.back() == ')';
  auto words = plainWords(t);
  if (words.empty()) return false;
  // "thank you so much" matches; "you and everyone" does not, as it lacks a word of thanks itself.
  if (allIn(words, kThanks, kThanksToo) && anyIn(words, kThanks)) return true;
  return allIn(words, kStage, kStage) && (round || anyIn(words, kStageAlone));
}

void markDoubts(std::vector<store::Line>& lines) {
  std::vector<bool> dense = denseLines(lines);
  for (size_t i = 0; i < lines.size(); i++) {
    store::Line& l = lines[i];
    double length = l.End - l.Start;
    bool doubt = length < kShortest - kSlack || length > kLongest + kSlack;
    if (i + 1 < lines.size() && l.End - lines[i + 1].Start > kOverlap + kSlack) doubt = true;
    if (i > 0) {
      const store::Line& above = lines[i - 1];
      if (l.Start < above.Start) doubt = true;
      // An exact copy of the line above; a repeated text with other times is left alone.
      if (l.Text == above.Text && l.Start == above.Start && l.End == above.End) doubt = true;
    }
    if (dense[i] || isStageNote(l.Text)) doubt = true;
    if (doubt) l.Check = true;
  }
}

void markSoundDoubts(std::vector<store::Line>& lines, std::string_view peaks) {
  if (!store::checkPeaks(peaks)) return;
  // Bytes 6 and 7 hold the bucket's length in milliseconds, low byte first; the casts stop bytes
  // above 127 from turning negative.
  double bucket = (static_cast<uint8_t>(peaks[6]) | static_cast<uint8_t>(peaks[7]) << 8) / 1000.0;
  std::vector<double> loud = secondsLoudness(peaks, bucket);
  double length = (peaks.size() - store::kPeaksHeader) / 2 * bucket;
  double middle = median(loud);
  for (size_t i = 0; i < lines.size(); i++) {
    store::Line& l = lines[i];
    if (l.Start > length + kSlack) {
      l.Check = true;
      continue;
    }
    if (i == 0 || l.Stanza || middle <= 0) continue;
    double from = std::max(0.0, lines[i - 1].End), to = l.Start;
    if (!(to - from > kLongGap + kSlack)) continue;
    bool all = true;
    // Only whole seconds inside the gap count: from 10.4 to 17.2 it checks seconds 11 to 16, so
    // the sung edges don't add loudness. One quiet second clears the gap.
    for (auto s = static_cast<size_t>(std::ceil(from)); s < loud.size() && s + 1 <= to && all; s++) {
      all = loud[s] >= kLoud * middle;
    }
    if (all) l.Check = true;
  }
}

}  // namespace align
