/*
 * Joins the shell's directories with fixed names to form a song's paths, and picks out the names
 * that can exist before its record does.
 */
#include "store/song_folder.h"

#include "platform/folders.h"
#include "shell/folders.h"

namespace store {

std::string songFolder(const std::string& id) {
  return platform::joinPath(shell::projectsDir(), id);
}

std::string songFile(const std::string& id, std::string_view name) {
  return platform::joinPath(songFolder(id), name);
}

std::string mediaFileName(std::string_view ext) { return std::string(kMediaStem) + std::string(ext); }

std::string removalsFolder() {
  return platform::joinPath(shell::dataDir(), kRemovalsFolder);
}

std::string arrivalsFolder() {
  return platform::joinPath(shell::dataDir(), kArrivalsFolder);
}

// The dot lets "song.mp3" match but not "songs.mp3"; "project.json" gives false, as only its
// temporary name is listed.
bool madeByStore(std::string_view name) {
  return name.starts_with(std::string(kMediaStem) + ".") || name == kRecordTemp ||
         name == kPeaksFile || name == kPeaksTemp || name == kSoundFile || name == kSoundTemp;
}

}  // namespace store
