// A song's folder from its making to its removal.
#include <ctime>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"

namespace store {

namespace {

constexpr int kMediaMode = 0644;
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הקובץ";

}  // namespace

std::expected<Project, base::Error> createProject(const std::string& title, std::string_view ext,
                                                  std::string_view mime, const MediaWriter& write) {
  Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = "song" + std::string(ext);
  p.Mime = mime;
  p.Created = static_cast<int64_t>(std::time(nullptr));

  if (!platform::makeDirs(p.dir())) return base::fail(std::string(kNotSaved));
  auto file = platform::OutFile::create(p.path(), kMediaMode, platform::OutFile::Mode::kTruncate);
  if (!file) return base::fail(std::string(kNotSaved));
  auto size = write(*file);
  // Closed before any removal below: Windows removes no open file.
  bool closed = static_cast<bool>(file->close());
  if (size && !closed) size = base::fail(std::string(kNotSaved));
  if (!size) {
    (void)platform::removeAll(p.dir());
    return std::unexpected(size.error());
  }
  p.Size = static_cast<int64_t>(*size);
  if (auto s = p.save(); !s) {
    (void)platform::removeAll(p.dir());
    return std::unexpected(s.error());
  }
  return p;
}

base::Status removeProject(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  return platform::removeAll(platform::joinPath(shell::projectsDir(), id));
}

}  // namespace store
