// Fuzzes the two ways a song record comes in from outside: a "project.json"
// read from disk (which may be damaged or edited by hand) and the body of a
// save request. Whatever is accepted must write out and read back as the
// same record, and the edit limits must hold exactly as stated.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "fuzz/memory_http.h"
#include "store/project.h"
#include "store/word_times.h"
#include "web/body.h"

namespace {

bool sameLines(const std::vector<store::Line>& a, const std::vector<store::Line>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].Start != b[i].Start || a[i].End != b[i].End || a[i].Text != b[i].Text ||
        a[i].Trans != b[i].Trans || a[i].Check != b[i].Check || a[i].Stanza != b[i].Stanza ||
        a[i].EndSet != b[i].EndSet || a[i].Words != b[i].Words ||
        store::voiceOf(a[i]) != store::voiceOf(b[i])) {
      return false;
    }
  }
  return true;
}

bool same(const store::Project& a, const store::Project& b) {
  return a.ID == b.ID && a.Title == b.Title && a.File == b.File && a.Mime == b.Mime &&
         a.Size == b.Size && a.Created == b.Created && a.Lang == b.Lang &&
         a.Translate == b.Translate && a.Model == b.Model && a.Count == b.Count &&
         sameLines(a.Lines, b.Lines);
}

// Code points counted here on their own: every byte that is not a UTF-8
// continuation byte starts one. Exact for valid UTF-8, which is all that a
// JSON reader lets through.
size_t countCodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool withinLimits(const store::Project& p) {
  if (p.Lines.size() > 2000 || countCodePoints(p.Title) > 120) return false;
  for (size_t i = 0; i < p.Lines.size(); i++) {
    const store::Line& l = p.Lines[i];
    if (!(l.Start >= 0 && l.Start <= 36000 && l.End >= 0)) return false;
    if (countCodePoints(l.Text) > 400 || countCodePoints(l.Trans) > 400) return false;
    if (!store::validWordTimes(p.Lines, i)) return false;
  }
  return true;
}

// The stored form reads back as the record, and writing that again gives the
// same bytes.
void checkRoundTrip(const store::Project& p) {
  std::string text = store::projectJSON(p, 2);
  auto back = store::parseProject(text);
  FUZZ_CHECK(back.has_value(), "a written record parses");
  FUZZ_CHECK(same(p, *back), "a written record reads back as itself");
  FUZZ_CHECK(store::projectJSON(*back, 2) == text, "writing is stable");
  FUZZ_CHECK(!text.empty() && text.back() == '}', "no newline after the closing brace");
  FUZZ_CHECK(text.find('<') == std::string::npos && text.find('>') == std::string::npos &&
                 text.find('&') == std::string::npos,
             "<, > and & are escaped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  // As a file.
  if (auto p = store::parseProject(text)) {
    for (const store::Line& l : p->Lines) {
      FUZZ_CHECK(std::isfinite(l.Start) && std::isfinite(l.End), "times are finite");
      for (double t : l.Words) FUZZ_CHECK(std::isfinite(t), "word times are finite");
    }
    checkRoundTrip(*p);
  }

  // As the body of a save.
  web::Request req = memoryRequest("POST", "/api/project/save", {}, text, 1 + size % 977);
  auto doc = web::readJSON(req, 2 * 1024 * 1024);
  if (!doc) return 0;
  auto sent = store::projectFromJSON(*doc);
  if (!sent) return 0;
  bool valid = sent->validLines().has_value();
  FUZZ_CHECK(valid == withinLimits(*sent), "the edit limits are the stated ones");
  if (valid) checkRoundTrip(*sent);
  return 0;
}
