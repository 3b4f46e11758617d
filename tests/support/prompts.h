// Whole prompts as the transcription's rules spell them, piece by piece, for
// the tests that check what is sent: written out here rather than taken from
// the code that builds them, so that a wrong piece fails.
#pragma once

#include <string>

// The rules after the language line, before any lyrics or translation.
inline const std::string kPromptRules =
    "Rules:\n"
    "- Write Hebrew and Yiddish in Hebrew letters, without vowel marks (nikud).\n"
    "- One entry per sung phrase or line, as a person would write the lyrics. Keep lines short "
    "enough for subtitles (up to about 10 words).\n"
    "- start and end are seconds from the beginning of the file, with one decimal, for example "
    "83.4. They must match when the line is actually sung.\n"
    "- Do not invent words. If a word is unclear, write your best guess. Do not write "
    "instrumental parts as lines.\n"
    "- Repeated choruses must be written every time they are sung, each with its own time.\n";

// The prompt for a song in `language` (as named in English), without lyrics
// or translation.
inline std::string plainPrompt(const std::string& language) {
  return "You are an expert transcriber of songs, including Jewish and Hasidic music.\n"
         "Transcribe the SUNG LYRICS of this recording, line by line, with accurate timestamps.\n"
         "The song is mainly in " +
         language + ". Keep any words in other languages as they are sung.\n" + kPromptRules +
         "Return JSON only, matching the schema.";
}
