// Files on Windows. Every file is opened with all three sharing modes, so that
// as on POSIX a file being read or written can still be renamed over or
// deleted (the atomic replace of a project file while its song is streamed).
// File permissions do not apply: the user's profile folders carry the access
// rules.
#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/faults.h"
#include "platform/folders.h"
#include "platform/windows/win.h"

namespace platform {

namespace {

using win::wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

base::Error osError(DWORD code) { return base::Error{win::errorText(code)}; }

HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t fromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

int64_t unixSeconds(FILETIME ft) {
  // FILETIME counts 100 ns steps from 1601-01-01.
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970
  return static_cast<int64_t>(t / 10000000ULL) - kEpochDelta;
}

// The finer marks of a file's version (FileInfo) from an open handle; left
// at 0 where the system does not give them.
void addVersion(HANDLE h, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION bhi;
  if (GetFileInformationByHandle(h, &bhi)) {
    info.fileNumber = (static_cast<uint64_t>(bhi.nFileIndexHigh) << 32) | bhi.nFileIndexLow;
  }
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    info.modifiedFine = basic.LastWriteTime.QuadPart;
    info.changedFine = basic.ChangeTime.QuadPart;
  }
}

bool isMissing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// The test seam's failures (platform/faults.h) as this system's error codes.
DWORD codeOf(faults::Failure failure) {
  switch (failure) {
    case faults::Failure::kNoSpace:
    case faults::Failure::kShortWrite:
      return ERROR_DISK_FULL;
    case faults::Failure::kDenied:
      return ERROR_ACCESS_DENIED;
    case faults::Failure::kReadOnly:
      return ERROR_WRITE_PROTECT;
    case faults::Failure::kIO:
      break;
  }
  return ERROR_IO_DEVICE;
}

// The error code the seam asks `op` on `path` to fail with, or 0.
DWORD injected(faults::Op op, std::string_view path, std::string_view to = {}) {
  auto failure = faults::onDisk(op, path, to);
  return failure ? codeOf(*failure) : 0;
}

// Creates `path` and its missing parents.
base::Status makeDirsFrom(const std::string& path, int depth) {
  std::wstring w = wide(path);
  DWORD had = GetFileAttributesW(w.c_str());
  if (had != INVALID_FILE_ATTRIBUTES && (had & FILE_ATTRIBUTE_DIRECTORY)) return {};
  if (DWORD err = injected(faults::kMakeDir, path)) return std::unexpected(osError(err));
  if (CreateDirectoryW(w.c_str(), nullptr)) return {};
  DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_ACCESS_DENIED) {
    // A drive root answers "access denied"; what counts is a folder there.
    DWORD attr = GetFileAttributesW(w.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return std::unexpected(osError(err == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : err));
  }
  if (err != ERROR_PATH_NOT_FOUND || depth > 256) return std::unexpected(osError(err));
  std::string parent = parentPath(path);
  if (parent == path || parent == ".") return std::unexpected(osError(err));
  if (auto s = makeDirsFrom(parent, depth + 1); !s) return s;
  if (CreateDirectoryW(w.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return std::unexpected(osError(GetLastError()));
}

// Removes a file, clearing the read-only mark that would refuse it.
bool deleteFile(const std::wstring& w, DWORD attr) {
  if (attr & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(w.c_str(), attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  return DeleteFileW(w.c_str());
}

base::Status removeTree(const std::wstring& w) {
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    if (isMissing(err)) return {};
    return std::unexpected(osError(err));
  }
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    if (deleteFile(w, attr)) return {};
    return std::unexpected(osError(GetLastError()));
  }
  // A junction or folder link is removed itself; what it points at stays.
  if (!(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileExW((w + L"\\*").c_str(), FindExInfoBasic, &fd,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      base::Status first;
      do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        auto s = removeTree(w + L"\\" + name);
        if (!s && first) first = s;
      } while (FindNextFileW(find, &fd));
      FindClose(find);
      if (!first) return first;
    }
  }
  if (attr & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(w.c_str(), attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (RemoveDirectoryW(w.c_str())) return {};
  DWORD err = GetLastError();
  if (isMissing(err)) return {};
  return std::unexpected(osError(err));
}

}  // namespace

Presence presence(const std::string& path) {
  if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Presence::kExists;
  return isMissing(GetLastError()) ? Presence::kMissing : Presence::kUnknown;
}

std::expected<FileInfo, base::Error> fileInfo(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::unexpected(osError(GetLastError()));
  }
  FileInfo info;
  info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = info.isDir ? 0
                         : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified = unixSeconds(data.ftLastWriteTime);
  // Only the attributes are read: the file stays free for any other user.
  HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    addVersion(h, info);
    CloseHandle(h);
  }
  return info;
}

base::Status makeDirs(const std::string& path) { return makeDirsFrom(cleanPath(path), 0); }

base::Status removeAll(const std::string& path) {
  if (DWORD err = injected(faults::kRemove, path)) return std::unexpected(osError(err));
  return removeTree(wide(path));
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileExW((wide(path) + L"\\*").c_str(), FindExInfoBasic, &fd,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::narrow(name));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::string, base::Error> readFile(const std::string& path) {
  auto in = InFile::open(path);
  if (!in) return std::unexpected(in.error());
  std::string data;
  data.reserve(static_cast<size_t>(in->info().size));
  char buf[65536];
  for (uint64_t offset = 0;;) {
    auto n = in->readAt(offset, buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    data.append(buf, *n);
    offset += *n;
  }
  return data;
}

namespace {

// The rename with POSIX semantics (Windows 10 1809 and later, on NTFS): the
// target is replaced even while a reader holds it open, as on POSIX. The
// handle is then flushed, which commits the rename to the disk as a
// written-through move would. Gives the system's error code, 0 on success;
// `renamed` tells whether the rename itself happened.
DWORD posixRename(const std::wstring& from, const std::wstring& to, bool& renamed) {
  renamed = false;
  HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(to.begin(), to.end(), info->FileName);
  // FileRenameInfoEx, which this SDK declares only for newer targets.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  DWORD err = 0;
  if (!SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(buf.size()))) {
    err = GetLastError();
  } else {
    renamed = true;
    if (!FlushFileBuffers(h)) err = GetLastError();
  }
  CloseHandle(h);
  return err;
}

}  // namespace

base::Status renameReplace(const std::string& from, const std::string& to) {
  if (DWORD err = injected(faults::kRename, from, to)) return std::unexpected(osError(err));
  std::wstring wfrom = wide(from), wto = wide(to);
  bool renamed = false;
  DWORD err = posixRename(wfrom, wto, renamed);
  if (renamed) {
    if (err == 0) err = injected(faults::kSync, to);
    if (err != 0) return std::unexpected(osError(err));
    return {};
  }
  // Older systems and other file systems: the classic replace, which refuses
  // a target that is open. Readers of a project or settings file hold it for
  // milliseconds, so a refused replace is tried again for up to two seconds.
  for (int attempt = 0;; attempt++) {
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      if (DWORD err = injected(faults::kSync, to)) return std::unexpected(osError(err));
      return {};
    }
    DWORD err = GetLastError();
    bool busy = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
                err == ERROR_LOCK_VIOLATION;
    if (!busy || attempt == 100) return std::unexpected(osError(err));
    Sleep(20);
  }
}

base::Status syncDir(const std::string&) { return {}; }

base::Status syncFile(const std::string& path) {
  if (DWORD err = injected(faults::kSync, path)) return std::unexpected(osError(err));
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(osError(GetLastError()));
  DWORD err = FlushFileBuffers(h) ? 0 : GetLastError();
  CloseHandle(h);
  if (err != 0) return std::unexpected(osError(err));
  return {};
}

// --- OutFile

std::expected<OutFile, base::Error> OutFile::create(const std::string& path, int /*perms*/,
                                                    Mode mode) {
  if (DWORD err = injected(faults::kCreate, path)) return std::unexpected(osError(err));
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                         mode == Mode::kExclusive ? CREATE_NEW : CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(osError(GetLastError()));
  // A reserved name (NUL, CON, COM1…) opens a device, where a write would
  // "succeed" and leave no file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return std::unexpected(osError(ERROR_INVALID_NAME));
  }
  return OutFile(fromHandle(h), path);
}

OutFile::OutFile(OutFile&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
  o.handle_ = -1;
}

OutFile& OutFile::operator=(OutFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = -1;
  }
  return *this;
}

OutFile::~OutFile() {
  if (handle_ != -1) CloseHandle(asHandle(handle_));
}

base::Status OutFile::write(const void* data, size_t n) {
  auto* p = static_cast<const char*>(data);
  bool full = false;
  if (auto f = faults::onDisk(faults::kWrite, path_)) {
    if (*f != faults::Failure::kShortWrite) return std::unexpected(osError(codeOf(*f)));
    n /= 2;  // the disk takes half, then it is full
    full = true;
  }
  while (n > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1 << 30));
    DWORD done = 0;
    if (!WriteFile(asHandle(handle_), p, chunk, &done, nullptr)) {
      return std::unexpected(osError(GetLastError()));
    }
    p += done;
    n -= done;
  }
  if (full) return std::unexpected(osError(ERROR_DISK_FULL));
  return {};
}

base::Status OutFile::writeAt(uint64_t offset, std::string_view s) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(asHandle(handle_), at, nullptr, FILE_BEGIN)) {
    return std::unexpected(osError(GetLastError()));
  }
  auto written = write(s);
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(asHandle(handle_), zero, nullptr, FILE_END) && written) {
    return std::unexpected(osError(GetLastError()));
  }
  return written;
}

base::Status OutFile::sync() {
  if (DWORD err = injected(faults::kSync, path_)) return std::unexpected(osError(err));
  if (!FlushFileBuffers(asHandle(handle_))) return std::unexpected(osError(GetLastError()));
  return {};
}

base::Status OutFile::close() {
  HANDLE h = asHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(h)) return std::unexpected(osError(GetLastError()));
  return {};
}

// --- InFile

std::expected<InFile, base::Error> InFile::open(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened: it fails
  // here as on POSIX.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(osError(GetLastError()));
  BY_HANDLE_FILE_INFORMATION bhi;
  if (!GetFileInformationByHandle(h, &bhi)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return std::unexpected(osError(err));
  }
  FileInfo info;
  info.isDir = (bhi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = (static_cast<uint64_t>(bhi.nFileSizeHigh) << 32) | bhi.nFileSizeLow;
  info.modified = unixSeconds(bhi.ftLastWriteTime);
  addVersion(h, info);
  return InFile(fromHandle(h), info);
}

InFile::InFile(InFile&& o) noexcept : handle_(o.handle_), info_(o.info_) { o.handle_ = -1; }

InFile& InFile::operator=(InFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = o.handle_;
    info_ = o.info_;
    o.handle_ = -1;
  }
  return *this;
}

InFile::~InFile() {
  if (handle_ != -1) CloseHandle(asHandle(handle_));
}

std::expected<size_t, base::Error> InFile::readAt(uint64_t offset, void* buf, size_t n) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, std::numeric_limits<DWORD>::max()));
  if (!ReadFile(asHandle(handle_), buf, want, &got, &at)) {
    DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(osError(err));
  }
  return static_cast<size_t>(got);
}

base::Error faults::errorOf(faults::Failure failure) { return osError(codeOf(failure)); }

}  // namespace platform
