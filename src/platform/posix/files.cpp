/*
 * Reads, writes, renames, removes and flushes files with POSIX calls, and turns the errno of a
 * failed call into the text of a base::Error. Steps that change the disk first ask for an injected
 * failure and return it in place of the real call, except that a short write still writes half.
 * OutFile and InFile each own one descriptor, with -1 for none. To replace a file so that it
 * survives a power cut, sync the new file first and then call renameReplace, which flushes the
 * folder but not the file's data.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/posix/injected.h"

namespace platform {

namespace {

base::Error osError(int err) { return base::Error{std::strerror(err)}; }

// Creates the missing folders of `path` from the top down; each one is
// flushed into its parent, so that what is written into it later cannot
// outlive a power cut that forgets the folder itself.
base::Status makeMissing(const std::string& path, int depth) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(osError(ENOTDIR));
  }
  if (errno != ENOENT) return std::unexpected(osError(errno));
  std::string parent = parentPath(path);
  if (parent == path || depth > 256) return std::unexpected(osError(ENOENT));
  // With /a there and /a/b/c wanted, the calls go up to /a, then make b and flush /a, then make c
  // and flush /a/b.
  if (auto s = makeMissing(parent, depth + 1); !s) return s;
  if (auto err = injectedErrno(faults::kMakeDir, path)) return std::unexpected(osError(*err));
  if (mkdir(path.c_str(), 0755) != 0) {
    int err = errno;
    // Made by someone else in the meantime: just as good.
    if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(osError(err));
  }
  return syncDir(parent);
}

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.isDir = S_ISDIR(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtime;
  // Nanoseconds since 1970, widened to 64 bits before the product: 2 s and 5 ns give 2000000005.
  info.modifiedFine = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.changedFine = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  info.fileNumber = static_cast<uint64_t>(st.st_ino);
  return info;
}

}  // namespace

Presence presence(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to nothing still counts as there. Errors other than
  // ENOENT, such as a folder that may not be searched, give kUnknown, so they are not taken for
  // absence.
  if (lstat(path.c_str(), &st) == 0) return Presence::kExists;
  return errno == ENOENT ? Presence::kMissing : Presence::kUnknown;
}

std::expected<FileInfo, base::Error> fileInfo(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::unexpected(osError(errno));
  return infoOf(st);
}

base::Status makeDirs(const std::string& path) { return makeMissing(cleanPath(path), 0); }

base::Status removeAll(const std::string& path) {
  if (auto err = injectedErrno(faults::kRemove, path)) return std::unexpected(osError(*err));
  std::error_code ec;
  // A missing path is no error here, and a link is removed without touching its target. On failure
  // a part may already be gone.
  std::filesystem::remove_all(path, ec);
  if (ec) return base::fail(ec.message());
  return {};
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  // A folder that cannot be opened gives the same empty list as an empty one.
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::string, base::Error> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError(errno));
  std::string data;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return std::unexpected(osError(EISDIR));
  }
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  // Reads until 0 rather than up to the reported size, so a file that grew, or one under /proc
  // that reports size 0, is read whole.
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return std::unexpected(osError(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

base::Status renameReplace(const std::string& from, const std::string& to) {
  if (auto err = injectedErrno(faults::kRename, from, to)) return std::unexpected(osError(*err));
  if (rename(from.c_str(), to.c_str()) != 0) return std::unexpected(osError(errno));
  // If this flush fails, the caller gets an error although `to` is already the new file.
  return syncDir(parentPath(to));
}

base::Status syncDir(const std::string& path) {
  if (auto err = injectedErrno(faults::kSync, path)) return std::unexpected(osError(*err));
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError(errno));
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot flush a folder; their renames are as safe as
  // they will ever be.
  if (err == 0 || err == EINVAL || err == ENOTSUP) return {};
  return std::unexpected(osError(err));
}

base::Status syncFile(const std::string& path) {
  if (auto err = injectedErrno(faults::kSync, path)) return std::unexpected(osError(*err));
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError(errno));
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  if (err != 0) return std::unexpected(osError(err));
  return {};
}

// --- OutFile

std::expected<OutFile, base::Error> OutFile::create(const std::string& path, int perms, Mode mode) {
  if (auto err = injectedErrno(faults::kCreate, path)) return std::unexpected(osError(*err));
  // kExclusive fails with EEXIST when the path is taken; otherwise an old file is emptied.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kExclusive ? O_EXCL : O_TRUNC);
  int fd = open(path.c_str(), flags, perms);
  if (fd < 0) return std::unexpected(osError(errno));
  fchmod(fd, static_cast<mode_t>(perms));  // the exact mode, whatever the umask or an old file
  return OutFile(fd, path);
}

OutFile::OutFile(OutFile&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
  o.handle_ = -1;
}

OutFile& OutFile::operator=(OutFile&& o) noexcept {
  if (this != &o) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = -1;
  }
  return *this;
}

OutFile::~OutFile() {
  // An error of this close is lost; a caller who must know calls close() first.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

base::Status OutFile::write(const void* data, size_t n) {
  auto* p = static_cast<const char*>(data);
  bool full = false;
  if (auto f = faults::onDisk(faults::kWrite, path_)) {
    // An injected short write of 10 bytes writes 5 and then reports ENOSPC; the other injected
    // failures write nothing.
    if (*f != faults::Failure::kShortWrite) return std::unexpected(osError(errnoOf(*f)));
    n /= 2;  // the disk takes half, then it is full
    full = true;
  }
  // write may take fewer bytes than asked, so the loop goes on with the rest; after an error, part
  // of the data may be in the file.
  while (n > 0) {
    ssize_t w = ::write(static_cast<int>(handle_), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(osError(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  if (full) return std::unexpected(osError(ENOSPC));
  return {};
}

base::Status OutFile::writeAt(uint64_t offset, std::string_view s) {
  int fd = static_cast<int>(handle_);
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(osError(errno));
  auto written = write(s);
  // Back to the end, so that the next write appends: in a file of 100 bytes, writeAt(4, "abcd")
  // replaces bytes 4 to 7 and a later write starts at 100. An error of the write itself goes
  // before one of this seek.
  if (::lseek(fd, 0, SEEK_END) < 0 && written) return std::unexpected(osError(errno));
  return written;
}

base::Status OutFile::sync() {
  if (auto err = injectedErrno(faults::kSync, path_)) return std::unexpected(osError(*err));
  if (fsync(static_cast<int>(handle_)) != 0) return std::unexpected(osError(errno));
  return {};
}

base::Status OutFile::close() {
  int fd = static_cast<int>(handle_);
  // Cleared first, so the destructor does not close the number again even if this close fails; by
  // then it may belong to another file.
  handle_ = -1;
  if (::close(fd) != 0) return std::unexpected(osError(errno));
  return {};
}

// --- InFile

std::expected<InFile, base::Error> InFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return std::unexpected(osError(err));
  }
  return InFile(fd, infoOf(st));
}

InFile::InFile(InFile&& o) noexcept : handle_(o.handle_), info_(o.info_) { o.handle_ = -1; }

InFile& InFile::operator=(InFile&& o) noexcept {
  if (this != &o) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = o.handle_;
    info_ = o.info_;
    o.handle_ = -1;
  }
  return *this;
}

InFile::~InFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<size_t, base::Error> InFile::readAt(uint64_t offset, void* buf, size_t n) {
  for (;;) {
    // pread leaves the descriptor's own position alone, so several threads may read one InFile at
    // once. It may give fewer than n bytes, and 0 at the end of the file, so callers that want
    // more must loop.
    ssize_t r = pread(static_cast<int>(handle_), buf, n, static_cast<off_t>(offset));
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return std::unexpected(osError(errno));
  }
}

base::Error faults::errorOf(faults::Failure failure) { return osError(errnoOf(failure)); }

}  // namespace platform
