/*
 * Plays a transcription from fixed tables: two stages are reported with a pause after each, then
 * the lines of one song are copied into a Result. Nothing here asks mockMode before answering, so
 * the choice between mock and real is the caller's.
 */
#include "gemini/mock.h"

#include <span>

#include "platform/folders.h"
#include "store/word_times.h"

namespace gemini {

namespace {

// Trans is "" where there is no translation, not null, since it is turned into a string.
struct MockLine {
  double Start, End;
  const char* Text;
  const char* Trans;
};

// A chorus, two verse lines, the chorus again.
constexpr MockLine kHebrewSong[] = {
    {1.0, 4.5, "פותחים את החלון", ""},        {4.5, 8.2, "נכנס אור חדש", ""},
    {8.6, 12.4, "הרוח מביאה ריח של גשם", ""}, {12.4, 16.0, "והלב שלי שר שיר ישן", ""},
    {16.4, 20.3, "פותחים את החלון", ""},      {20.3, 24.0, "נכנס אור חדש", ""},
};

constexpr MockLine kLatinSong[] = {
    {1.0, 4.5, "Light the candles", "הדליקו את הנרות"},
    {4.5, 8.2, "Sing with me", "שירו איתי"},
    {8.6, 12.4, "The night is long and cold", "הלילה ארוך וקר"},
    {12.4, 16.0, "but morning will come soon", "אבל הבוקר יגיע בקרוב"},
    {16.4, 20.3, "Light the candles", "הדליקו את הנרות"},
    {20.3, 24.0, "Sing with me", "שירו איתי"},
};

}  // namespace

bool mockMode() {
  // Any non-empty value switches it on, "0" included.
  return !platform::envVar("TRANSCRIBE_MOCK").empty();
}

std::vector<ModelInfo> mockModels() {
  return {{std::string(kDefaultModel), "Gemini 3.8 Flash"},
          {"gemini-3.1-pro-preview", "Gemini 3.1 Pro Preview"},
          {"gemini-2.5-flash", "Gemini 2.5 Flash"}};
}

Result mockResult(const Request& req, const StageFn& stage, const Sleep& sleep) {
  stage("uploading");
  sleep(std::chrono::milliseconds(600));
  stage("transcribing");
  sleep(std::chrono::milliseconds(900));
  Result r;
  r.Language = req.Lang;
  // Both songs need the same number of lines: the two arrays are then one type, and the choice
  // stays an array that a span can be made from.
  std::span<const MockLine> song = req.Lang == "he" ? kHebrewSong : kLatinSong;
  for (const MockLine& m : song) {
    r.Lines.push_back({m.Start, m.End, m.Text, req.Translate ? m.Trans : ""});
  }
  if (req.Words) {
    for (size_t i = 0; i < r.Lines.size(); i++)
      r.Lines[i].Words = store::estimateWordTimes(r.Lines, i);
  }
  return r;
}

}  // namespace gemini
