// Fuzzes the reading of lyric files: any bytes, under a name whose extension
// is picked by the first byte. Whatever is accepted must be lines that the
// song view can save as they are.
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz/check.h"
#include "lyrics/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"a.lrc", "a.srt", "a.vtt", "a.txt"};
  auto sung = size && data[0] & 4 ? lyrics::Sung::kHebrew : lyrics::Sung::kOther;
  auto r = lyrics::importLyrics(bytes, kNames[size ? data[0] % 4 : 0], sung);
  if (!r) {
    FUZZ_CHECK(!r.error().message.empty(), "an error says what is wrong");
    return 0;
  }
  store::Project p;
  p.Title = r->Title;
  p.Lines = r->Lines;
  p.FileTags = r->Tags;
  FUZZ_CHECK(!p.Lines.empty(), "an import gives lines");
  FUZZ_CHECK(p.validLines().has_value(), "imported lines pass the edit limits");
  FUZZ_CHECK(!p.Lines[0].Stanza, "the first line begins no stanza");
  bool timed = r->Format != "txt";
  for (size_t i = 0; i < p.Lines.size(); i++) {
    const store::Line& l = p.Lines[i];
    for (const std::string* s : {&l.Text, &l.Trans}) {
      for (size_t k = 0; k < s->size();) {
        size_t len = base::utf8::sequenceLength(*s, k);
        FUZZ_CHECK(len > 0, "texts are valid UTF-8");
        k += len;
      }
    }
    if (timed) {
      FUZZ_CHECK(l.End > l.Start, "a timed line ends after it starts");
      FUZZ_CHECK(i == 0 || p.Lines[i - 1].Start <= l.Start, "timed lines are sorted");
    } else {
      FUZZ_CHECK(l.Start == 0 && l.End == 0 && !l.Text.empty(), "text lines have no times");
    }
  }
  return 0;
}
