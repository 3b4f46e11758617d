// The English instruction that travels with a song to Gemini.
#pragma once

#include <string>

namespace gemini {

// The user's choices for one transcription. JSON: "lang", "translate",
// "lyrics", "model", and "words" (left out when false).
struct Request {
  std::string Lang;  // "he", "en", "yi", or "auto" when the user is not sure
  bool Translate = false;
  std::string Lyrics;  // the known lyrics, possibly empty
  std::string Model;   // empty for the default model
  bool Words = false;  // ask the model when each word begins as well
  // Send the media itself even when the song's sound is smaller: for the
  // job, not the prompt.
  bool Original = false;
};

// The prompt for `req`: the language line, the fixed rules (and the word
// rule when word times are asked for), the user's lyrics when given, the
// translation rule when wanted. It ends without a line feed.
std::string buildPrompt(const Request& req);

}  // namespace gemini
