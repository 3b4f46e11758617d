// A song's previous lines: what a new transcription replaced, kept beside the
// record as the folder's "previous.json" (a JSON array of lines, in the
// record's form), so that the song view can bring them back. One version is
// kept; the next transcription replaces it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "store/project.h"

namespace store {

inline constexpr std::string_view kNoPreviousLines = "אין גרסה קודמת לשיר הזה";

// Keeps `lines` as the song's previous lines, through a temporary file and one
// rename. The song must exist. Errors: "not found" for an identifier that
// `validID` refuses, "השיר לא נמצא" for a song without a record, or the disk's.
base::Status savePreviousLines(const std::string& id, const std::vector<Line>& lines);

// The song's previous lines. "not found" for an identifier that `validID`
// refuses; `kNoPreviousLines` when none are kept or they do not read.
std::expected<std::vector<Line>, base::Error> loadPreviousLines(const std::string& id);

}  // namespace store
