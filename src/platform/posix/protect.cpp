#include "platform/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/posix/injected.h"

namespace platform {

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacSize = crypto_secretbox_MACBYTES;

// The user's secret, wiped when it goes out of scope.
struct UserKey {
  unsigned char bytes[kKeySize];
  ~UserKey() { sodium_memzero(bytes, sizeof bytes); }
};

base::Error osError(int err) { return base::Error{std::strerror(err)}; }

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The data folder of the program (the local data folder, else the temporary
// folder, joined with "Lyrafon"): the key lives beside the projects.
std::string keyFolder() {
  std::string root = localDataRoot();
  if (root.empty()) root = tempDir();
  return joinPath(root, "Lyrafon");
}

enum class Read { kOK, kMissing, kFailed };

// Reads the key file. A file of any other size than a key is refused rather
// than replaced: what was sealed with it would be lost for good. So is one
// that another user owns or may read (the data folder can fall back to the
// shared temporary folder, where anyone could have planted a key).
Read readKey(const std::string& path, UserKey& key, base::Error& err) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return Read::kMissing;
    err = osError(errno);
    return Read::kFailed;
  }
  struct stat st;
  size_t got = 0;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    err = base::Error{"key file not private"};
    return Read::kFailed;
  }
  if (S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeySize)) {
    while (got < kKeySize) {
      ssize_t n = read(fd, key.bytes + got, kKeySize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  if (got != kKeySize) {
    err = base::Error{"damaged key file"};
    return Read::kFailed;
  }
  return Read::kOK;
}

// Makes a new key file at `path`. It is written whole under a name of its own
// and then linked into place, which fails when `path` exists: of two processes
// starting at once exactly one key wins, and nobody ever reads a file that is
// not yet written. Sets `lost` when another process made it first.
base::Status createKey(const std::string& path, UserKey& key, bool& lost) {
  lost = false;
  std::string folder = keyFolder();
  (void)makeDirs(folder);  // a failure shows in the create below
  unsigned char tag[8];
  randombytes_buf(tag, sizeof tag);
  std::string tmp = path + ".";
  for (unsigned char c : tag) {
    tmp += "0123456789abcdef"[c >> 4];
    tmp += "0123456789abcdef"[c & 15];
  }
  tmp += ".tmp";

  randombytes_buf(key.bytes, kKeySize);
  if (auto e = injectedErrno(faults::kCreate, tmp)) return std::unexpected(osError(*e));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(osError(errno));
  fchmod(fd, 0600);
  size_t put = 0;
  int err = injectedErrno(faults::kWrite, tmp).value_or(0);
  while (put < kKeySize && err == 0) {
    ssize_t n = write(fd, key.bytes + put, kKeySize - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n > 0) put += static_cast<size_t>(n);
  }
  if (err == 0) err = injectedErrno(faults::kSync, tmp).value_or(0);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = injectedErrno(faults::kRename, tmp, path).value_or(0);
  if (err == 0 && link(tmp.c_str(), path.c_str()) != 0) err = errno;
  unlink(tmp.c_str());
  if (err == EEXIST) {
    lost = true;
    return std::unexpected(osError(err));
  }
  if (err != 0) return std::unexpected(osError(err));
  // The new name must survive a crash as surely as what is sealed with it.
  (void)syncDir(folder);
  return {};
}

// The user's key; made first when `create` and there is none yet.
base::Status loadKey(UserKey& key, bool create) {
  std::string path = joinPath(keyFolder(), "user.key");
  base::Error err;
  for (int attempt = 0; attempt < 2; attempt++) {
    Read r = readKey(path, key, err);
    if (r == Read::kOK) return {};
    if (r == Read::kFailed) return std::unexpected(err);
    if (!create) return base::fail("no key file");
    bool lost = false;
    auto made = createKey(path, key, lost);
    if (made) return {};
    if (!lost) return made;
    // Another process made it first: read theirs.
  }
  return base::fail("no key file");
}

}  // namespace

std::expected<std::string, base::Error> protectForUser(std::string_view data) {
  if (data.empty()) return base::fail("empty");
  if (!sodiumReady()) return base::fail("no crypto");
  UserKey key;
  if (auto s = loadKey(key, true); !s) return std::unexpected(s.error());
  std::string out(kNonceSize + kMacSize + data.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(p, kNonceSize);
  crypto_secretbox_easy(p + kNonceSize, reinterpret_cast<const unsigned char*>(data.data()),
                        data.size(), p, key.bytes);
  return out;
}

std::expected<std::string, base::Error> unprotectForUser(std::string_view data) {
  if (data.empty()) return base::fail("empty");
  if (data.size() < kNonceSize + kMacSize) return base::fail("damaged");
  if (!sodiumReady()) return base::fail("no crypto");
  UserKey key;
  if (auto s = loadKey(key, false); !s) return std::unexpected(s.error());
  auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::string out(data.size() - kNonceSize - kMacSize, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), p + kNonceSize,
                                 data.size() - kNonceSize, p, key.bytes) != 0) {
    return base::fail("not protected for this user");
  }
  return out;
}

}  // namespace platform
