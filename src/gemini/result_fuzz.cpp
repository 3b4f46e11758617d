// Fuzzes the reading of the model's answer (`parseResult`) and the clean-up
// of its lines (`tidy`). The model's text is outside input like any other:
// whatever it holds, the outcome is either one of the two user messages or
// lines that are kept, trimmed, ordered and mended as stated, and that a song
// can store and read back.
//
// Input: a mode byte; then either the model's text, or lines made from bytes
// for `tidy` alone.
#include <cmath>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz/check.h"
#include "gemini/transcribe.h"
#include "store/project.h"

namespace {

const std::string kBadAnswer = "התמלול שהתקבל לא היה תקין. נסו שוב.";
const std::string kNoWords = "לא נמצאו מילים בשיר. אולי זה קטע בלי שירה?";

// The first and last code point of `s`, decoded here.
bool edgeIsSpace(const std::string& s, bool last) {
  static const char32_t kSpaces[] = {0x9,    0xA,    0xB,    0xC,    0xD,    0x20,   0x85,
                                     0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                     0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                     0x2029, 0x202F, 0x205F, 0x3000};
  size_t at = 0;
  if (last) {
    at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) at--;
  }
  size_t len = base::utf8::sequenceLength(s, at);
  if (len == 0) return false;
  char32_t cp = base::utf8::decode(s, at, len);
  for (char32_t sp : kSpaces) {
    if (cp == sp) return true;
  }
  return false;
}

// What `tidy` promises about the lines it leaves.
void checkTidy(const std::vector<store::Line>& lines) {
  for (size_t i = 0; i < lines.size(); i++) {
    const store::Line& l = lines[i];
    FUZZ_CHECK(std::isfinite(l.Start) && std::isfinite(l.End), "finite times");
    FUZZ_CHECK(l.Start >= 0, "no negative start");
    FUZZ_CHECK(!l.Text.empty() && !edgeIsSpace(l.Text, false) && !edgeIsSpace(l.Text, true),
               "words, trimmed");
    FUZZ_CHECK(l.Trans.empty() || (!edgeIsSpace(l.Trans, false) && !edgeIsSpace(l.Trans, true)),
               "translation trimmed");
    if (i + 1 < lines.size()) {
      FUZZ_CHECK(l.Start <= lines[i + 1].Start, "ordered by start");
      FUZZ_CHECK(l.End <= lines[i + 1].Start, "no end past the next start");
      FUZZ_CHECK(l.End > l.Start || l.End == lines[i + 1].Start, "an end after its start");
    } else {
      FUZZ_CHECK(l.End > l.Start || l.Start + 3 == l.Start, "the last end after its start");
    }
  }
}

// The lines stored in a song read back unchanged.
void checkStorable(const std::vector<store::Line>& lines) {
  store::Project p;
  p.ID = "0123456789abcdef";
  p.Lines = lines;
  auto back = store::parseProject(store::projectJSON(p, 2));
  FUZZ_CHECK(back.has_value() && back->Lines.size() == lines.size(), "the lines store");
  for (size_t i = 0; i < lines.size(); i++) {
    FUZZ_CHECK(back->Lines[i].Start == lines[i].Start && back->Lines[i].End == lines[i].End &&
                   back->Lines[i].Text == lines[i].Text,
               "a stored line reads back");
  }
}

void fuzzAnswer(std::string_view text) {
  auto r = gemini::parseResult(text);
  if (!r) {
    FUZZ_CHECK(r.error().message == kBadAnswer || r.error().message == kNoWords,
               "one of the two messages");
    return;
  }
  FUZZ_CHECK(!r->Lines.empty(), "a result has lines");
  checkTidy(r->Lines);
  checkStorable(r->Lines);
  // Tidy lines stay as they are.
  gemini::Result again = *r;
  FUZZ_CHECK(gemini::tidy(again).has_value(), "tidy lines pass again");
  FUZZ_CHECK(again.Lines.size() == r->Lines.size(), "tidying twice keeps every line");
  for (size_t i = 0; i < again.Lines.size(); i++) {
    FUZZ_CHECK(again.Lines[i].Start == r->Lines[i].Start && again.Lines[i].End == r->Lines[i].End &&
                   again.Lines[i].Text == r->Lines[i].Text,
               "tidying is idempotent");
  }
  // A fenced answer reads the same.
  if (text.starts_with('{') && text.ends_with('}') && text.find("```") == std::string_view::npos) {
    auto fenced = gemini::parseResult("```json\n" + std::string(text) + "\n```");
    FUZZ_CHECK(fenced.has_value() && fenced->Lines.size() == r->Lines.size(),
               "a fence changes nothing");
  }
}

// Lines from bytes: each carries its index in the text, so that the order of
// lines with equal starts can be followed.
void fuzzTidy(const uint8_t* data, size_t size) {
  gemini::Result r;
  static const char* kPieces[] = {"", " ", "a", "\t", "\xC2\xA0", "\xE3\x80\x80", "ש", "\n"};
  for (size_t i = 0; i + 4 <= size && r.Lines.size() < 64; i += 4) {
    store::Line l;
    l.Start = (static_cast<int8_t>(data[i]) / 4.0);
    l.End = (static_cast<int8_t>(data[i + 1]) / 4.0);
    l.Text = std::string(kPieces[data[i + 2] % 8]) +
             (data[i + 2] & 8 ? "#" + std::to_string(r.Lines.size()) : "") +
             kPieces[(data[i + 2] >> 4) % 8];
    l.Trans = kPieces[data[i + 3] % 8];
    r.Lines.push_back(l);
  }
  std::vector<store::Line> before = r.Lines;
  auto st = gemini::tidy(r);
  // Which lines must be kept: words after trimming and a start not below zero.
  size_t keep = 0;
  for (const store::Line& l : before) {
    keep += l.Start >= 0 && !base::utf8::trimSpace(l.Text).empty();
  }
  FUZZ_CHECK(r.Lines.size() == keep, "exactly the lines with words and a start are kept");
  FUZZ_CHECK(st.has_value() == (keep > 0), "fails only when no line is kept");
  if (!st) {
    FUZZ_CHECK(st.error().message == kNoWords, "the no-words message");
    return;
  }
  checkTidy(r.Lines);
  // Equal starts keep their order: the numbered texts among them ascend.
  for (size_t i = 0; i + 1 < r.Lines.size(); i++) {
    const store::Line &a = r.Lines[i], &b = r.Lines[i + 1];
    size_t ha = a.Text.find('#'), hb = b.Text.find('#');
    if (a.Start == b.Start && ha != std::string::npos && hb != std::string::npos) {
      FUZZ_CHECK(std::stoi(a.Text.substr(ha + 1)) < std::stoi(b.Text.substr(hb + 1)),
                 "the sort is stable");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    fuzzTidy(data + 1, size - 1);
  } else {
    fuzzAnswer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  return 0;
}
