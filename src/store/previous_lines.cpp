/*
 * Keeps one earlier set of a song's lines as JSON: saving writes them through writeLine and
 * loading reads them through parseLines, so those two must agree on a line's form.
 */
#include "store/previous_lines.h"

#include <mutex>

#include "base/json_read.h"
#include "base/json_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/song_folder.h"

namespace store {

namespace {

constexpr int kFileMode = 0644;

// One temporary name: two writes at once must not share it.
std::mutex writeMu;

}  // namespace

base::Status savePreviousLines(const std::string& id, const std::vector<Line>& lines) {
  if (!shell::validID(id)) return base::fail("not found");
  std::string folder = songFolder(id);
  if (platform::presence(platform::joinPath(folder, kRecordFile)) !=
      platform::Presence::kExists) {
    return base::fail("השיר לא נמצא");
  }
  base::JsonWriter w(2);
  // Empty `lines` still write an array, which replaces what was kept before.
  w.beginArray();
  for (const Line& l : lines) writeLine(w, l);
  w.endArray();
  // The text is built before this, so the lock, which all songs share, is held just for the disk
  // write.
  std::lock_guard lock(writeMu);
  return platform::writeFileAtomic(platform::joinPath(folder, kPreviousFile),
                                   platform::joinPath(folder, kPreviousTemp), w.text(),
                                   kFileMode);
}

std::expected<std::vector<Line>, base::Error> loadPreviousLines(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  auto text = platform::readFile(songFile(id, kPreviousFile));
  if (!text) return base::fail(std::string(kNoPreviousLines));
  auto doc = base::json::parseWhole(*text);
  if (!doc) return base::fail(std::string(kNoPreviousLines));
  // Text can be valid JSON and still not be a list of lines, so this step fails on its own.
  auto lines = parseLines(*doc);
  if (!lines) return base::fail(std::string(kNoPreviousLines));
  return lines;
}

}  // namespace store
