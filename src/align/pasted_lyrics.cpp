#include "align/pasted_lyrics.h"

#include <algorithm>
#include <cmath>

#include "align/doubt.h"
#include "align/sequence.h"
#include "align/words.h"
#include "base/utf8.h"

namespace align {

namespace {

constexpr double kFallbackStep = 4;  // seconds per line with nothing to go by

// The words of a list of lines, flattened, with where each one stands.
struct Side {
  std::vector<std::vector<Word>> lines;
  std::vector<std::string> keys;
  std::vector<size_t> line;   // the line of each word
  std::vector<size_t> pos;    // its place in that line
  std::vector<size_t> first;  // each line's first word in `keys`

  void add(std::string_view text) {
    first.push_back(keys.size());
    lines.push_back(wordsOf(text));
    for (size_t i = 0; i < lines.back().size(); i++) {
      keys.push_back(lines.back()[i].key);
      line.push_back(lines.size() - 1);
      pos.push_back(i);
    }
  }
  size_t count(size_t l) const { return lines[l].size(); }
};

// A line on its way out; `timed` once it has times of its own.
struct Placed {
  store::Line line;
  bool timed = false;
  size_t letters = 1;
};

class Fitter {
 public:
  Fitter(const std::vector<std::string>& pasted, const std::vector<store::Line>& model)
      : pasted_(pasted), model_(model) {
    for (const auto& t : pasted) p_.add(t);
    for (const auto& l : model) m_.add(l.Text);
    match_ = matchWords(p_.keys, m_.keys);
    back_.assign(m_.keys.size(), kNoMatch);
    for (size_t k = 0; k < match_.size(); k++) {
      if (match_[k] != kNoMatch) back_[match_[k]] = k;
    }
  }

  std::vector<store::Line> fit() {
    if (std::all_of(match_.begin(), match_.end(), [](size_t k) { return k == kNoMatch; })) {
      return laidApart();
    }
    for (size_t l = 0; l < pasted_.size(); l++) place(l);
    keepStartsInOrder();
    fillUntimed();
    keepStartsInOrder();
    std::vector<store::Line> lines;
    lines.reserve(out_.size());
    for (auto& p : out_) lines.push_back(std::move(p.line));
    return lines;
  }

 private:
  std::vector<store::Line> laidApart() const {
    std::vector<store::Line> lines;
    for (size_t l = 0; l < pasted_.size(); l++) {
      double at = kFallbackStep * static_cast<double>(l);
      lines.push_back(
          store::Line{.Start = at, .End = at + kFallbackStep, .Text = pasted_[l], .Check = true});
    }
    return lines;
  }

  // The time `pos` words into model line `l` (of `count` words), by word.
  double timeAt(size_t l, long pos) const {
    const store::Line& m = model_[l];
    long count = static_cast<long>(m_.count(l));
    if (pos <= 0) return m.Start;
    if (pos >= count) return m.End;
    return m.Start + (m.End - m.Start) * static_cast<double>(pos) / static_cast<double>(count);
  }

  // Whether every paired word of model line `l` is a word of pasted line `p`.
  bool modelLineOnlyIn(size_t l, size_t p) const {
    for (size_t k = m_.first[l]; k < m_.first[l] + m_.count(l); k++) {
      if (back_[k] != kNoMatch && p_.line[back_[k]] != p) return false;
    }
    return true;
  }

  void place(size_t p) {
    size_t from = p_.first[p], to = from + p_.count(p);
    size_t firstPaired = kNoMatch, lastPaired = kNoMatch, paired = 0;
    for (size_t k = from; k < to; k++) {
      if (match_[k] == kNoMatch) continue;
      if (firstPaired == kNoMatch) firstPaired = k;
      lastPaired = k;
      paired++;
    }
    if (paired == 0) {
      Placed u;
      u.line.Text = pasted_[p];
      u.line.Check = true;
      u.letters = std::max<size_t>(1, letterCount(p_.lines[p]));
      out_.push_back(std::move(u));
      return;
    }
    size_t ml = m_.line[match_[firstPaired]], ml2 = m_.line[match_[lastPaired]];
    if (ml2 > ml && paired == p_.count(p) && placeSplit(p, ml, ml2)) return;

    // Words before the first pair and after the last are counted in, so that
    // a changed first or last word still lines up with the model's line.
    long before = static_cast<long>(p_.pos[firstPaired]);
    long after = static_cast<long>(p_.count(p) - 1 - p_.pos[lastPaired]);
    long startAt = static_cast<long>(m_.pos[match_[firstPaired]]) - before;
    long endAt = static_cast<long>(m_.pos[match_[lastPaired]]) + 1 + after;
    Placed t;
    t.timed = true;
    t.line.Text = pasted_[p];
    t.line.Start = timeAt(ml, startAt);
    t.line.End = timeAt(ml2, endAt);
    if (ml == ml2 && modelLineOnlyIn(ml, p)) t.line.Trans = model_[ml].Trans;
    t.line.Check = startAt != 0 || endAt != static_cast<long>(m_.count(ml2));
    out_.push_back(std::move(t));
  }

  // Pasted line `p`, whose words are all paired, held exactly by model lines
  // [ml, ml2]: one line per model line, if each cut falls between pieces of
  // the pasted text. False (and nothing placed) otherwise.
  bool placeSplit(size_t p, size_t ml, size_t ml2) {
    for (size_t l = ml; l <= ml2; l++) {
      for (size_t k = m_.first[l]; k < m_.first[l] + m_.count(l); k++) {
        if (back_[k] == kNoMatch || p_.line[back_[k]] != p) return false;
      }
    }
    // The first text piece of each model line's share.
    std::vector<size_t> lines, startPiece;
    size_t lastPiece = 0;
    for (size_t l = ml; l <= ml2; l++) {
      if (m_.count(l) == 0) continue;
      const Word& first = p_.lines[p][p_.pos[back_[m_.first[l]]]];
      const Word& last = p_.lines[p][p_.pos[back_[m_.first[l] + m_.count(l) - 1]]];
      if (!lines.empty() && first.piece <= lastPiece) return false;
      lines.push_back(l);
      startPiece.push_back(lines.size() == 1 ? 0 : first.piece);
      lastPiece = last.piece;
    }
    auto pieces = piecesOf(pasted_[p]);
    const char* base = pasted_[p].data();
    for (size_t i = 0; i < lines.size(); i++) {
      size_t endPiece = i + 1 < lines.size() ? startPiece[i + 1] - 1 : pieces.size() - 1;
      size_t from = pieces[startPiece[i]].data() - base;
      size_t to = pieces[endPiece].data() + pieces[endPiece].size() - base;
      const store::Line& m = model_[lines[i]];
      Placed t;
      t.timed = true;
      t.line = store::Line{.Start = m.Start,
                           .End = m.End,
                           .Text = pasted_[p].substr(from, to - from),
                           .Trans = m.Trans};
      out_.push_back(std::move(t));
    }
    return true;
  }

  // Starts never go backwards; a line moved for it is marked.
  void keepStartsInOrder() {
    double floor = 0;
    bool any = false;
    for (auto& p : out_) {
      if (!p.timed) continue;
      if (any && p.line.Start < floor) {
        p.line.Start = floor;
        p.line.Check = true;
      }
      if (p.line.End < p.line.Start) {
        p.line.End = p.line.Start;
        p.line.Check = true;
      }
      floor = p.line.Start;
      any = true;
    }
  }

  // Lines without a pair share the time between their neighbours by letters.
  void fillUntimed() {
    double modelEnd = 0;
    for (const store::Line& m : model_) modelEnd = std::max(modelEnd, m.End);
    for (size_t r0 = 0; r0 < out_.size();) {
      if (out_[r0].timed) {
        r0++;
        continue;
      }
      size_t r1 = r0;
      size_t letters = 0;
      for (; r1 < out_.size() && !out_[r1].timed; r1++) letters += out_[r1].letters;
      const store::Line* prev = r0 > 0 ? &out_[r0 - 1].line : nullptr;
      const store::Line* next = r1 < out_.size() ? &out_[r1].line : nullptr;
      double lo = prev ? prev->End : 0, hi;
      if (next) {
        lo = std::max(prev ? prev->Start : 0, std::min(lo, next->Start));
        hi = std::max(lo, next->Start);
      } else {
        hi = std::max(modelEnd, lo + kFallbackStep * static_cast<double>(r1 - r0));
      }
      double span = hi - lo;
      size_t done = 0;
      for (size_t i = r0; i < r1; i++) {
        store::Line& l = out_[i].line;
        l.Start = lo + span * static_cast<double>(done) / static_cast<double>(letters);
        done += out_[i].letters;
        l.End =
            i + 1 == r1 ? hi : lo + span * static_cast<double>(done) / static_cast<double>(letters);
        out_[i].timed = true;
      }
      r0 = r1;
    }
  }

  const std::vector<std::string>& pasted_;
  const std::vector<store::Line>& model_;
  Side p_, m_;
  std::vector<size_t> match_;  // pasted word -> model word
  std::vector<size_t> back_;   // model word -> pasted word
  std::vector<Placed> out_;
};

}  // namespace

namespace {

struct PastedLine {
  std::string text;
  bool afterBlank = false;  // blank lines stood between it and the line before
};

std::vector<PastedLine> readPasted(std::string_view lyrics) {
  std::vector<PastedLine> lines;
  bool blank = false;
  for (;;) {
    size_t cut = lyrics.find('\n');
    std::string_view line = base::utf8::trimSpace(lyrics.substr(0, cut));
    // A byte-order mark is no text either (the page's trim removes it too).
    while (line.starts_with("\xEF\xBB\xBF")) line = base::utf8::trimSpace(line.substr(3));
    while (line.ends_with("\xEF\xBB\xBF"))
      line = base::utf8::trimSpace(line.substr(0, line.size() - 3));
    if (line.empty()) {
      blank = true;
    } else {
      lines.push_back({std::string(line), blank && !lines.empty()});
      blank = false;
    }
    if (cut == std::string_view::npos) break;
    lyrics.remove_prefix(cut + 1);
  }
  return lines;
}

// Marks the user's stanzas: the first stored line of each pasted line that
// followed a blank line. A pasted line is stored as one line or as pieces
// that together hold its white-space separated pieces, in order.
void markStanzas(const std::vector<PastedLine>& pasted, std::vector<store::Line>& lines) {
  size_t next = 0;
  for (const auto& p : pasted) {
    if (next >= lines.size()) return;
    lines[next].Stanza = p.afterBlank;
    size_t want = piecesOf(p.text).size(), have = 0;
    do {
      have += piecesOf(lines[next++].Text).size();
    } while (have < want && next < lines.size());
  }
}

// Times worked out between the model's own land on milliseconds, as the
// model's do, rather than on fractions such as 3.857142857142857.
double toMillisecond(double t) { return std::round(t * 1000) / 1000; }

}  // namespace

std::vector<std::string> pastedLines(std::string_view lyrics) {
  std::vector<std::string> lines;
  for (auto& p : readPasted(lyrics)) lines.push_back(std::move(p.text));
  return lines;
}

std::vector<store::Line> fitToLyrics(const std::vector<std::string>& pasted,
                                     const std::vector<store::Line>& model) {
  return Fitter(pasted, model).fit();
}

std::vector<store::Line> linesToStore(std::string_view lyrics, std::vector<store::Line> answer) {
  auto pasted = readPasted(lyrics);
  if (!pasted.empty()) {
    std::vector<std::string> texts;
    for (const auto& p : pasted) texts.push_back(p.text);
    answer = fitToLyrics(texts, answer);
    markStanzas(pasted, answer);
    for (auto& l : answer) {
      l.Start = toMillisecond(l.Start);
      l.End = toMillisecond(l.End);
    }
  }
  markDoubts(answer);
  return answer;
}

}  // namespace align
