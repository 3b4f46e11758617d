// SHA-256 through the system's CNG (BCrypt).
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "platform/files.h"
#include "platform/hash.h"

namespace platform {

namespace {

// One read's worth, 1,048,576 bytes, so memory use stays fixed whatever the file's size and the
// count fits the ULONG that BCryptHashData takes.
constexpr size_t kChunk = 1 << 20;

// The algorithm provider and one hash object, closed on every way out.
struct Sha256 {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The hash goes before the provider it was created from; a handle still null was never opened
  // and is skipped.
  ~Sha256() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

}  // namespace

std::expected<std::string, base::Error> sha256File(const std::string& path) {
  auto file = InFile::open(path);
  if (!file) return std::unexpected(file.error());
  Sha256 h;
  // A negative NTSTATUS means failure. The hash is created only once the provider is open.
  if (BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      BCryptCreateHash(h.alg, &h.hash, nullptr, 0, nullptr, 0, 0) < 0) {
    return base::fail("SHA-256 is not available");
  }
  std::vector<unsigned char> buf(kChunk);
  for (uint64_t offset = 0;;) {
    auto got = file->readAt(offset, buf.data(), buf.size());
    if (!got) return std::unexpected(got.error());
    // Zero bytes marks the end of the file; an empty file gets here at once and yields the digest
    // of no data.
    if (*got == 0) break;
    if (BCryptHashData(h.hash, buf.data(), static_cast<ULONG>(*got), 0) < 0) {
      return base::fail("SHA-256 failed");
    }
    offset += *got;
  }
  unsigned char digest[32];
  if (BCryptFinishHash(h.hash, digest, sizeof digest, 0) < 0) return base::fail("SHA-256 failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    // High half first: 0xAF gives 'a' from 10, then 'f' from 15, so 32 bytes make 64 digits.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace platform
