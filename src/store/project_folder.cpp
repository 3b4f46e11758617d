// A song's folder from its making to its removal.
#include <algorithm>
#include <ctime>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/song_folder.h"
#include "store/song_lock.h"

namespace store {

namespace {

constexpr int kMediaMode = 0644;

// Removes the new song's folder, with whatever was made in it, and gives
// `error`: a failed making leaves no trace.
std::unexpected<base::Error> dropped(const Project& p, base::Error error) {
  (void)platform::removeAll(p.dir());
  return std::unexpected(std::move(error));
}

}  // namespace

std::expected<Project, base::Error> createProject(const std::string& title, std::string_view ext,
                                                  std::string_view mime, const MediaWriter& write) {
  Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = mediaFileName(ext);
  p.Mime = mime;
  p.Created = static_cast<int64_t>(std::time(nullptr));

  // makeDirs may fail after making some of the folders: dropped either way.
  if (!platform::makeDirs(p.dir())) return dropped(p, base::Error{std::string(kNotSaved)});
  auto file = platform::OutFile::create(p.path(), kMediaMode, platform::OutFile::Mode::kTruncate);
  if (!file) return dropped(p, base::Error{std::string(kNotSaved)});
  auto size = write(*file);
  if (size && !file->sync()) size = base::fail(std::string(kNotSaved));
  // Closed before any removal below: Windows removes no open file.
  bool closed = static_cast<bool>(file->close());
  if (size && !closed) size = base::fail(std::string(kNotSaved));
  if (!size) return dropped(p, size.error());
  p.Size = static_cast<int64_t>(*size);
  if (auto s = p.save(); !s) return dropped(p, s.error());
  return p;
}

base::Status removeProject(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  const std::string projects = shell::projectsDir();
  const std::string folder = songFolder(id);
  // A name of its own, should an earlier removal of the same folder have
  // left its files behind.
  const std::string removed = platform::joinPath(removalsFolder(), id + "." + shell::newID());
  {
    std::lock_guard lock(songLock(id));
    if (platform::presence(folder) == platform::Presence::kMissing) return {};
    // A folder made whose flush failed still takes the song.
    if (auto s = platform::makeDirs(removalsFolder());
        !s && platform::presence(removalsFolder()) != platform::Presence::kExists) {
      return s;
    }
    // A rename whose flush failed has still moved the song away.
    if (auto s = platform::renameReplace(folder, removed);
        !s && platform::presence(folder) != platform::Presence::kMissing) {
      return s;
    }
    // The song is gone either way; should the flush fail, a power cut could
    // at worst bring it back whole.
    (void)platform::syncDir(projects);
  }
  // What cannot be deleted now is swept at the next start.
  (void)platform::removeAll(removed);
  return {};
}

void sweepSongFolders() {
  (void)platform::removeAll(removalsFolder());
  (void)platform::removeAll(arrivalsFolder());
  const std::string projects = shell::projectsDir();
  for (const std::string& name : platform::listDir(projects)) {
    if (!shell::validID(name)) continue;
    std::string folder = platform::joinPath(projects, name);
    auto info = platform::fileInfo(folder);
    if (!info || !info->isDir) continue;
    if (platform::presence(platform::joinPath(folder, kRecordFile)) !=
        platform::Presence::kMissing) {
      continue;
    }
    std::vector<std::string> files = platform::listDir(folder);
    if (std::all_of(files.begin(), files.end(), [](const std::string& f) { return madeByStore(f); })) (void)platform::removeAll(folder);
  }
}

}  // namespace store
