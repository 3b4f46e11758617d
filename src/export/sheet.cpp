/*
 * Cuts lyric lines into stanzas, labels voice changes and picks a text's direction. The stanza and
 * voice rules look one line back in stored order, so they take the whole list and an index.
 */
#include "export/sheet.h"

#include "base/utf8.h"

namespace exports {

namespace {

// Times are decimals held in binary: 4.4 - 0.9 is a hair over 3.5.
constexpr double kSlack = 1e-9;

}  // namespace

bool startsStanza(const std::vector<store::Line>& lines, size_t i) {
  // i > 0 must come first, as it guards lines[i - 1]. With an End of 0.9 and a Start of 4.4 the
  // slack keeps a 3.5 s pause from splitting.
  return i > 0 && (lines[i].Stanza || lines[i].Start - lines[i - 1].End > kStanzaPause + kSlack);
}

std::vector<std::vector<const store::Line*>> stanzas(const std::vector<store::Line>& lines) {
  std::vector<std::vector<const store::Line*>> out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i == 0 || startsStanza(lines, i)) out.emplace_back();
    // These point into the caller's vector, so the result is valid only while that vector lives
    // unchanged.
    out.back().push_back(&lines[i]);
  }
  return out;
}

std::string_view voiceName(store::Voice v) {
  switch (v) {
    case store::kVoice1: return "קול 1";
    case store::kVoice2: return "קול 2";
    case store::kBothVoices: return "יחד";
    case store::kEveryone: break;
  }
  return "כולם";
}

std::string_view voiceLabel(const std::vector<store::Line>& lines, size_t i) {
  store::Voice v = store::voiceOf(lines[i]);
  store::Voice before = i > 0 ? store::voiceOf(lines[i - 1]) : store::kEveryone;
  return v == before ? std::string_view() : voiceName(v);
}

bool leftToRight(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    size_t len = base::utf8::sequenceLength(text, i);
    if (len == 0) {
      i++;  // a stray byte decides nothing
      continue;
    }
    char32_t cp = base::utf8::decode(text, i, len);
    if (cp >= 0x0590 && cp <= 0x05FF) return false;
    i += len;
  }
  return false;
}

}  // namespace exports
