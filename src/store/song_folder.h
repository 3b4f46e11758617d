// The files of a song's folder, named once. Every song lives in its own
// folder under the projects folder, named by its identifier:
//
//   project.json       the record (store/project.h)
//   project.json.tmp   the record being written, before its rename
//   song.<ext>         the media file, its extension in lower case
//   peaks.bin          the waveform's peaks (store/peaks.h)
//   peaks.bin.tmp      the peaks being written
//   sound.wav          the song's sound for Gemini (store/sound.h)
//   sound.wav.tmp      the sound being written
//   previous.json      the lines before the last transcription (store/previous_lines.h)
//   previous.json.tmp  those lines being written
//   exports.json       the record of the files exported (export/written_files.h)
//   exports.json.tmp   that record being written
//
// Removed songs pass through the data folder's "removing" folder; a song's
// sound arrives in its "arriving" folder, outside the song's own, so that
// a removal meanwhile is never held up by the file being written. A new file
// of a song's folder gets its name here, and `madeByStore` says whether a
// cut-off upload may have left it behind.
#pragma once

#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view kRecordFile = "project.json";
inline constexpr std::string_view kRecordTemp = "project.json.tmp";
inline constexpr std::string_view kMediaStem = "song";  // + ".<ext>"
inline constexpr std::string_view kPeaksFile = "peaks.bin";
inline constexpr std::string_view kPeaksTemp = "peaks.bin.tmp";
inline constexpr std::string_view kSoundFile = "sound.wav";
inline constexpr std::string_view kSoundTemp = "sound.wav.tmp";
inline constexpr std::string_view kPreviousFile = "previous.json";
inline constexpr std::string_view kPreviousTemp = "previous.json.tmp";
inline constexpr std::string_view kExportsFile = "exports.json";
inline constexpr std::string_view kExportsTemp = "exports.json.tmp";
inline constexpr std::string_view kRemovalsFolder = "removing";
inline constexpr std::string_view kArrivalsFolder = "arriving";

// The folder of the song `id` (which the caller has checked with
// shell::validID) and a file in it.
std::string songFolder(const std::string& id);
std::string songFile(const std::string& id, std::string_view name);

// The media file's name for `ext` (lower case, dot included): "song.mp3".
std::string mediaFileName(std::string_view ext);

// Where removed songs wait for their files to be deleted: beside the
// projects folder, in the data folder, so that the move is one rename on one
// file system and the song leaves the list at once.
std::string removalsFolder();

// Where a song's sound is written while its body arrives (see sound.h):
// beside the projects folder, so that it goes into the song's folder with
// one rename. Emptied at every start.
std::string arrivalsFolder();

// Whether `name` is a file the store makes in a song's folder before its
// record is written: what a cut-off upload or an unfinished removal may
// have left.
bool madeByStore(std::string_view name);

}  // namespace store
