// What both platforms build from their own file primitives.
#include "platform/files.h"

namespace platform {

base::Status writeFileAtomic(const std::string& path, const std::string& tmpPath,
                             std::string_view data, int perms) {
  auto written = [&]() -> base::Status {
    auto file = OutFile::create(tmpPath, perms, OutFile::Mode::kTruncate);
    if (!file) return std::unexpected(file.error());
    if (auto s = file->write(data); !s) return s;
    if (auto s = file->sync(); !s) return s;
    return file->close();
  }();
  base::Status done = written ? renameReplace(tmpPath, path) : written;
  // On failure the old file stays as it was, with no half-written file beside it.
  if (!done) (void)removeAll(tmpPath);
  return done;
}

}  // namespace platform
