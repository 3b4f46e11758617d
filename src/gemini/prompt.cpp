/*
 * Builds the prompt by appending pieces in a fixed order, starting from the task and the language
 * line. Each option adds a piece of its own and leaves the rest byte for byte the same. The field
 * names in the text (start, end, text, words, trans) are those the answer's parser looks for, so
 * the two must change together.
 */
#include "gemini/prompt.h"

#include <string_view>

#include "base/utf8.h"

namespace gemini {

namespace {

// Exact, case-sensitive: any other code has no name.
std::string_view languageName(std::string_view code) {
  if (code == "he") return "Hebrew";
  if (code == "en") return "English";
  if (code == "yi") return "Yiddish";
  return {};
}

}  // namespace

std::string buildPrompt(const Request& req) {
  std::string p =
      "You are an expert transcriber of songs, including Jewish and Hasidic music.\n"
      "Transcribe the SUNG LYRICS of this recording, line by line, with accurate timestamps.\n";
  // "auto", an empty code, "fr" and even "He" have no name here and lead to the line that asks for
  // detection.
  if (std::string_view name = languageName(req.Lang); !name.empty()) {
    p += "The song is mainly in ";
    p += name;
    p += ". Keep any words in other languages as they are sung.\n";
  } else {
    p += "Detect the language. Keep every word in the language and script it is sung in.\n";
  }
  p += "Rules:\n"
       "- Write Hebrew and Yiddish in Hebrew letters, without vowel marks (nikud).\n"
       "- One entry per sung phrase or line, as a person would write the lyrics. Keep lines "
       "short enough for subtitles (up to about 10 words).\n"
       "- start and end are seconds from the beginning of the file, with one decimal, for "
       "example 83.4. They must match when the line is actually sung.\n"
       "- Do not invent words. If a word is unclear, write your best guess. Do not write "
       "instrumental parts as lines.\n"
       "- Repeated choruses must be written every time they are sung, each with its own time.\n";
  // The parser pairs times with words by position and drops them all when the count or a word
  // differs, hence "in order and exactly as written".
  if (req.Words) {
    p += "- Also list the words of each line in the field words, in order and exactly as written "
         "in text, each with the second it begins (start, with two decimals). The first word "
         "begins at the line's start.\n";
  }
  // Trimming serves this test alone: lyrics of nothing but blanks count as none.
  if (!base::utf8::trimSpace(req.Lyrics).empty()) {
    p += "- The correct lyrics are given below. Use exactly these words and their order, and "
         "only find when each line is sung. Split long lines if needed.\n"
         "LYRICS:\n";
    p += req.Lyrics;  // as the user gave them, blank lines and all
    // The leading line feed puts the end marker on a line of its own even when the lyrics do not
    // end with one.
    p += "\nEND OF LYRICS\n";
  }
  if (req.Translate) {
    p += "- Also translate each line into natural, respectful Hebrew in the field trans. If a "
         "line is already in Hebrew, leave trans empty.\n";
  }
  p += "Return JSON only, matching the schema.";
  return p;
}

}  // namespace gemini
