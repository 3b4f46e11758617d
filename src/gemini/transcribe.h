// One transcription of one song: the media and the prompt go to Gemini's
// generateContent, and the model's answer becomes clean, ordered lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gemini/client.h"
#include "gemini/prompt.h"
#include "gemini/upload.h"
#include "store/project.h"

namespace gemini {

// Files of this size or more are uploaded first; smaller ones go inline.
inline constexpr uint64_t kInlineLimit = 14 * 1048576;

// The failure of an answer without a single usable line.
inline constexpr std::string_view kNoWords = "לא נמצאו מילים בשיר. אולי זה קטע בלי שירה?";

// What a transcription yields.
struct Result {
  std::string Language;  // as the model gave it
  std::vector<store::Line> Lines;
  // The file referred to in Gemini's file service; empty when sent inline.
  store::RemoteFile Upload;
};

// Transcribes the media file at `path` (of type `mime`). Reports
// "transcribing" before the request is sent (and the upload's stages for a
// large file). Tries again, up to three attempts in all, only while Google
// says it is busy, waiting 5 and then 10 seconds through `sleep`. A large
// file still held from `transfer.earlier` is not sent again (`provideFile`).
// Once `transfer.cancel` is raised, the call fails with kCancelled. In mock
// mode the canned song comes back instead.
std::expected<Result, base::Error> transcribe(const std::string& key, const std::string& path,
                                              const std::string& mime, const StageFn& stage,
                                              const Request& req, const Sleep& sleep = realSleep,
                                              const Transfer& transfer = {});

// The generateContent body with the file at `path` inline in Base64, read
// and encoded piece by piece straight into the body: one allocation, no copy
// of the encoded text. Fails with the file system's text.
std::expected<std::string, base::Error> inlineRequestBody(const std::string& path,
                                                          const std::string& mime,
                                                          const Request& req);

// Reads the model's text as a result and tidies it. The text may be wrapped
// in a ```json fence and preceded by words before its first "{"; member names
// match without regard to case; a member of the wrong type fails. Broken text
// in its strings is read as U+FFFD (see base::json::withReplacements).
// With `words` (word times were asked for), each line's "words" ([{"text",
// "start"}]) give its word times when they are the line's own words in order
// (compared as align::wordKey does) and their times fit the line after the
// clean-up; every other line gets the estimate and the "check" mark
// (store::settleWordTimes). Without it, "words" is not read.
std::expected<Result, base::Error> parseResult(std::string_view text, bool words = false);

// Keeps the lines with words and a start not below zero (trimmed), orders
// them by start (ties keep their order), and mends ends: an end not after its
// start becomes start + 3 s, and no end reaches past the next line's start.
// Fails when no line is left.
base::Status tidy(Result& result);

}  // namespace gemini
