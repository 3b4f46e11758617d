// File-system access. Paths are UTF-8 text on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {

enum class Presence { kExists, kMissing, kUnknown };

// Whether an entry of any kind is at `path`; kUnknown when the query failed
// for another reason than absence (for instance access denied).
Presence presence(const std::string& path);

struct FileInfo {
  bool isDir = false;
  uint64_t size = 0;
  int64_t modified = 0;  // whole seconds of Unix time
  // Beyond the size, what tells one version of a file from the next (0 where
  // the system cannot say): the modification time and the time of the last
  // change to the file or its entry, in the system's finest steps, and the
  // file's number on its volume. No program can set the change time back, so
  // a rewrite that keeps the size and restores the modification time still
  // shows; a file moved into place brings its own number.
  int64_t modifiedFine = 0;
  int64_t changedFine = 0;
  uint64_t fileNumber = 0;
};

// Whether two looks at a file saw the same version of it.
inline bool sameVersion(const FileInfo& a, const FileInfo& b) {
  return a.isDir == b.isDir && a.size == b.size && a.modified == b.modified &&
         a.modifiedFine == b.modifiedFine && a.changedFine == b.changedFine &&
         a.fileNumber == b.fileNumber;
}
std::expected<FileInfo, base::Error> fileInfo(const std::string& path);

// Creates the folder and any missing parents (0755). Each folder it creates
// is flushed into its parent before it gives success.
base::Status makeDirs(const std::string& path);

// Removes the entry and, for a folder, everything in it. Absent is success.
base::Status removeAll(const std::string& path);

// Names of the entries of a folder in name order; empty when it cannot be read.
std::vector<std::string> listDir(const std::string& path);

// The whole file, or an error when it cannot be read.
std::expected<std::string, base::Error> readFile(const std::string& path);

// Renames `from` onto `to`, replacing it, in one step, and flushes the new
// name to the disk (the folder's entries on POSIX; a written-through rename
// on Windows) before it gives success. An error after the rename itself
// leaves `to` whole, either version.
base::Status renameReplace(const std::string& from, const std::string& to);

// Flushes a folder's entries (new, renamed or removed names) to the disk.
// Windows writes its renames through and has nothing to do here.
base::Status syncDir(const std::string& path);

// Flushes a file that another program wrote to the disk.
base::Status syncFile(const std::string& path);

// A file being written. Closed by the destructor when not closed before.
class OutFile {
 public:
  enum class Mode { kTruncate, kExclusive };
  // Creates (or with kTruncate empties) the file with permissions `perms`.
  static std::expected<OutFile, base::Error> create(const std::string& path, int perms, Mode mode);
  OutFile(OutFile&& o) noexcept;
  OutFile& operator=(OutFile&& o) noexcept;
  ~OutFile();

  base::Status write(const void* data, size_t n);
  base::Status write(std::string_view s) { return write(s.data(), s.size()); }
  // Writes over the bytes at `offset` (within what the file already holds),
  // then goes on writing at the end.
  base::Status writeAt(uint64_t offset, std::string_view s);
  // Flushes the file's data to the disk.
  base::Status sync();
  base::Status close();

 private:
  OutFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;
  std::string path_;
};

struct FileSend;
class InFile;
std::expected<FileSend, base::Error> sendFileSome(uintptr_t socket, const InFile& file,
                                                  uint64_t offset, size_t n);

// A file opened for reading.
class InFile {
 public:
  static std::expected<InFile, base::Error> open(const std::string& path);
  InFile(InFile&& o) noexcept;
  InFile& operator=(InFile&& o) noexcept;
  ~InFile();

  const FileInfo& info() const { return info_; }
  // Reads up to `n` bytes at `offset`; 0 at the end.
  std::expected<size_t, base::Error> readAt(uint64_t offset, void* buf, size_t n);

 private:
  friend std::expected<FileSend, base::Error> sendFileSome(uintptr_t, const InFile&, uint64_t,
                                                          size_t);
  InFile(intptr_t handle, FileInfo info) : handle_(handle), info_(info) {}
  intptr_t handle_ = -1;
  FileInfo info_;
};

// Writes `data` to `tmpPath` (permissions `perms`), flushes it to the disk and
// renames it onto `path`: a reader sees the old file or the new, never a part,
// and a power cut after success loses neither. On failure `path` is untouched
// (or, when only the final flush of the name failed, already the new file) and
// `tmpPath` is gone.
base::Status writeFileAtomic(const std::string& path, const std::string& tmpPath,
                             std::string_view data, int perms);

}  // namespace platform
