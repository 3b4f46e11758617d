// A song: one folder under the projects folder holding the media file and
// its record (store/song_folder.h names every file in it). Every save is one
// write of a temporary file followed by one rename, so readers always find a
// whole record. Safe to call from any thread.
//
// Two things are kept in memory, each checked against the record's version
// (size, times, file number: platform::sameVersion) before it is used:
// `listProjects` keeps each listed song's entry, dropped by every save here,
// by a record changed from outside, and when the song leaves the folder; and
// `loadMediaFile` keeps the media file and type of the last 64 songs served,
// dropped when their record changes and all at once when a 65th comes.
// `loadProject` and everything else read the disk on every call.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "store/remote_file.h"
#include "platform/files.h"

namespace base {
class JsonWriter;
}

namespace store {

// Who sings a line: everyone (no voice marked), the first or the second voice
// of a duet, or both of them. Stored as the number; a record may hold any
// integer, which every reader takes as `kEveryone` and `validLines` refuses.
enum Voice : int { kEveryone = 0, kVoice1 = 1, kVoice2 = 2, kBothVoices = 3 };

// One timed lyric line. JSON: "start", "end", "text", "trans" (left out when
// empty), "words" (left out when empty), "check", "stanza" (left out when
// false), "voice" (1, 2 or 3; left out for everyone) and "endSet" (left out
// when false).
struct Line {
  double Start = 0;  // seconds from the start of the media
  double End = 0;
  std::string Text;
  std::string Trans;    // the Hebrew translation
  bool Check = false;   // its time is in doubt: the user should check it
  bool Stanza = false;  // the user's own stanza break: a new stanza begins here
  // End was given (by an imported file or the user), not left to the end
  // rule: the rule keeps it, cutting it back only where it runs past the next
  // line's start (lyrics/ends.h).
  bool EndSet = false;
  // When each word of Text begins (store/word_times.h); empty when the line
  // is timed as a whole. Last here, unlike in the JSON, so that lines written
  // as {start, end, text, trans, check} keep their meaning.
  std::vector<double> Words;
  int Voice = kEveryone;  // a `Voice`; last for the same reason as Words
};

// The line's voice when it is one of 1, 2 or 3, else `kEveryone`.
Voice voiceOf(const Line& l);

// A lyric file's own ID tags kept beside the song ("ar", "al", "length"...),
// key and value, in the file's order; written back by the LRC exports.
using Tags = std::vector<std::pair<std::string, std::string>>;

// The edit limits that `validLines` enforces.
inline constexpr size_t kMaxLines = 2000;
inline constexpr size_t kMaxTitle = 120;  // code points
inline constexpr size_t kMaxText = 400;   // code points, for text and translation alike
inline constexpr double kMaxStart = 36000;  // ten hours

// JSON: "id", "title", "file", "mime", "size", "created", "lang", "translate",
// "model" (left out when empty), "lines" ([] when stored, null when listed),
// "count" (left out when zero), "tags" (an object of strings, left out when
// empty), "upload" (left out when empty), "sound" (the bytes of the song's
// sound file, store/sound.h; left out when it has none).
struct Project {
  std::string ID;
  std::string Title;
  std::string File;  // "song" + lower-case extension, inside the folder
  std::string Mime;
  int64_t Size = 0;
  int64_t Created = 0;  // whole seconds of Unix time
  std::string Lang;     // "he", "en", "yi", "auto"; empty before a transcription
  bool Translate = false;
  std::string Model;
  std::vector<Line> Lines;
  bool Listed = false;  // a listing entry: "lines" is written as null
  int64_t Count = 0;    // set by the listing only
  Tags FileTags;        // from an imported LRC file
  RemoteFile Upload;    // what the last transcription left in Gemini's file service
  int64_t Sound = 0;    // the size of "sound.wav"; 0 while the song has none

  // The project's folder and its media file.
  std::string dir() const;
  std::string path() const;

  // Writes "project.json" through "project.json.tmp", flushed to the disk,
  // and one rename; the old record survives every failure. Makes the folder
  // when it is missing, so this is for a song being made: a change to a
  // stored song goes through `updateProject`, which never brings a removed
  // song back. Holds the song's lock while it writes. Refuses ("not found")
  // an ID that `validID` does not accept, so no path is ever built from an
  // unchecked identifier.
  base::Status save() const;

  // Checks the edit limits: at most 2,000 lines ("יותר מדי שורות"), a title
  // of at most `kMaxTitle` code points ("שם השיר ארוך מדי (עד 120 תווים)");
  // per line a start from 0 to 36,000, an end of at least 0, text and
  // translation of at most 400 code points each ("שורה לא תקינה"), and word
  // times that fit the line (`validWordTimes`; the message names the line),
  // a voice of 0 to 3 (the message names the line);
  // at most `kMaxTags` file tags, each `validTag` ("תגית לא תקינה").
  base::Status validLines() const;
};

// At most this many file tags are kept.
inline constexpr size_t kMaxTags = 32;

// Whether a file tag is one `validLines` accepts (see there).
bool validTag(std::string_view key, std::string_view value);

// `name` as a title that `validLines` accepts: unchanged when it fits, else
// cut to `kMaxTitle` code points, back to the last word break (white space,
// "_", "-" or ".") when one lies among the last few kept, without the breaks
// left at its end; empty when nothing but breaks is left. Invalid UTF-8
// bytes count one code point each.
std::string fitTitle(std::string_view name);

// Writes the project in its JSON form (indent 2 for files, 0 for replies).
void writeProject(base::JsonWriter& w, const Project& p);
// Writes one line in its JSON form.
void writeLine(base::JsonWriter& w, const Line& l);
// Writes file tags as a JSON object.
void writeTags(base::JsonWriter& w, const Tags& tags);
std::string projectJSON(const Project& p, int indent);

// Reads a project's JSON text. Unknown keys are ignored, missing ones leave
// their field empty; a member of the wrong type fails like text that does not
// parse (with the JSON reader's message).
std::expected<Project, base::Error> parseProject(std::string_view text);
// The same for a value already parsed (a request body); it must be an object.
std::expected<Project, base::Error> projectFromJSON(const nlohmann::json& v);
// Reads lines from a JSON array (used for request bodies too).
std::expected<std::vector<Line>, base::Error> parseLines(const nlohmann::json& array);

// Loads a project by its identifier: "not found" when `validID` refuses it
// (the file system is not touched), "השיר לא נמצא" when "project.json" cannot
// be read, the JSON reader's error when it does not parse.
std::expected<Project, base::Error> loadProject(const std::string& id);

// Changes a stored song: under the song's own lock, reads its record anew,
// lets `change` edit it and writes it back, so that changes made at the same
// moment to different members (a title here, the lines there) all last. The
// record is written into the folder named by `id`. Errors: those of
// `loadProject` (a song that no longer exists is never made again), the
// error of `change` (then nothing is written), or the disk's.
using ProjectChange = std::function<base::Status(Project&)>;
base::Status updateProject(const std::string& id, const ProjectChange& change);

// A song's media file and its type, as "/media" serves it.
struct MediaFile {
  std::string Path;
  std::string Mime;
};
// The same checks and errors as `loadProject`, but reads only as much of the
// record as it takes to find "file" and "mime" (the player asks for them on
// every range it fetches, and a record's lines can run to megabytes).
std::expected<MediaFile, base::Error> loadMediaFile(const std::string& id);

// Every project that loads, without lines and with Count set, newest first.
// Never fails; an unreadable folder gives an empty list.
std::vector<Project> listProjects();

// The message of a song folder or media file that could not be made or kept.
inline constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הקובץ";

// Fills a new song's media file; gives the number of bytes written, or the
// reason it could not (`kNotSaved` when the disk refused it).
using MediaWriter = std::function<std::expected<uint64_t, base::Error>(platform::OutFile&)>;

// Makes a new song: a fresh identifier, its folder, the media file "song" +
// `ext` (lower case, dot included) written by `write`, and then its record,
// created now, with `title` and `mime` and no lines. The media file is flushed
// to the disk before the record that names it is written, so a power cut never
// leaves a song whose media has lost its bytes. Nothing of it is left behind
// when any step fails. Errors: `kNotSaved` when the folder or the media file
// cannot be made, flushed or closed, else the writer's error or the record's.
std::expected<Project, base::Error> createProject(const std::string& title, std::string_view ext,
                                                  std::string_view mime, const MediaWriter& write);

// Removes a song's folder with everything in it: the folder named by `id`
// itself, whatever the record inside says. All or nothing: under the song's
// lock the folder leaves the projects folder in one rename (into a folder of
// removals beside it), and only then are its files deleted, so a song is
// either whole or gone, never half removed. An absent folder is success;
// "not found" when `validID` refuses the identifier, else the disk's error
// when the rename fails (and the song stays whole).
base::Status removeProject(const std::string& id);

// Clears what an earlier run left behind when it was killed: removals that
// did not finish, sounds that were still arriving, and folders of uploads cut off before their record was
// written (a folder without "project.json" that holds nothing but the files
// the store makes). A folder with a record is never touched, nor one holding
// anything else. Call once at start, before anything is served, since an
// upload running now looks the same.
void sweepSongFolders();

}  // namespace store
