/*
 * Pins the prompt down to the byte by putting the expected text together from the pieces below and
 * comparing whole strings. The plain Hebrew prompt is checked against the shared plainPrompt
 * helper; the other tests take a built prompt as their base and swap or add the piece under test.
 */
#include "gemini/prompt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/prompts.h"

namespace {

const std::string kHead =
    "You are an expert transcriber of songs, including Jewish and Hasidic music.\n"
    "Transcribe the SUNG LYRICS of this recording, line by line, with accurate timestamps.\n";
const std::string kDetect =
    "Detect the language. Keep every word in the language and script it is sung in.\n";
const std::string kLyricsRule =
    "- The correct lyrics are given below. Use exactly these words and their order, and only "
    "find when each line is sung. Split long lines if needed.\n";
const std::string kTranslateRule =
    "- Also translate each line into natural, respectful Hebrew in the field trans. If a line is "
    "already in Hebrew, leave trans empty.\n";
const std::string kEnd = "Return JSON only, matching the schema.";

std::string named(const std::string& name) {
  return "The song is mainly in " + name +
         ". Keep any words in other languages as they are sung.\n";
}

}  // namespace

TEST(BuildPrompt, PlainHebrewPromptIsByteExact) {
  std::string p = gemini::buildPrompt({.Lang = "he"});
  EXPECT_EQ(p, plainPrompt("Hebrew"));
  // The size and the nine line feeds are fixed apart from plainPrompt, so a slip made both there
  // and in buildPrompt can still show.
  EXPECT_EQ(p.size(), 839u);
  EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 9);
  EXPECT_TRUE(p.starts_with(kHead + named("Hebrew") + "Rules:\n- Write Hebrew and Yiddish"));
  EXPECT_TRUE(p.ends_with("its own time.\n" + kEnd));
}

TEST(BuildPrompt, LanguageLine) {
  std::string hebrew = gemini::buildPrompt({.Lang = "he"});
  struct Case {
    std::string lang, line;
  } cases[] = {{"en", named("English")}, {"yi", named("Yiddish")}, {"auto", kDetect}, {"", kDetect},
               {"fr", kDetect},          {"He", kDetect}};
  for (const auto& c : cases) {
    std::string p = gemini::buildPrompt({.Lang = c.lang});
    std::string want = hebrew;
    // Nothing but the language line may differ from the Hebrew prompt. Codes are matched exactly:
    // "He", "fr" and the empty string fall back to detection, like "auto".
    want.replace(kHead.size(), named("Hebrew").size(), c.line);
    EXPECT_EQ(p, want) << c.lang;
  }
}

TEST(BuildPrompt, LyricsAndTranslation) {
  std::string plain = gemini::buildPrompt({.Lang = "en"});
  std::string rules = plain.substr(0, plain.size() - kEnd.size());

  EXPECT_EQ(gemini::buildPrompt({.Lang = "en", .Lyrics = " \n\t\n "}), plain);
  EXPECT_EQ(gemini::buildPrompt({.Lang = "en", .Translate = true}), rules + kTranslateRule + kEnd);

  // The lyrics go in untrimmed: their own last line feed and the one before END OF LYRICS together
  // leave an empty line. Text of nothing but white space, as above, counts as no lyrics.
  std::string lyrics = "\nfirst line\n\nsecond line\n";
  EXPECT_EQ(
      gemini::buildPrompt({.Lang = "en", .Translate = true, .Lyrics = lyrics}),
      rules + kLyricsRule + "LYRICS:\n" + lyrics + "\nEND OF LYRICS\n" + kTranslateRule + kEnd);
  // The model plays no part in the prompt.
  EXPECT_EQ(gemini::buildPrompt({.Lang = "en", .Model = "gemini-2.5-pro"}), plain);
}
