// SHA-256 through libsodium.
#include <sodium.h>

#include <vector>

#include "platform/files.h"
#include "platform/hash.h"

namespace platform {

namespace {
constexpr size_t kChunk = 1 << 20;
}

// Gives 64 lower-case hex digits. The file is read in pieces, so memory use does not grow with its
// size.
std::expected<std::string, base::Error> sha256File(const std::string& path) {
  auto file = InFile::open(path);
  if (!file) return std::unexpected(file.error());
  // sodium_init gives 1 when it was already started and -1 on failure, hence the >= 0.
  static const bool ready = sodium_init() >= 0;  // once, before any other call
  if (!ready) return base::fail("libsodium could not start");
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buf(kChunk);
  for (uint64_t offset = 0;;) {
    auto got = file->readAt(offset, buf.data(), buf.size());
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    crypto_hash_sha256_update(&state, buf.data(), *got);
    // A read may give less than a full buffer, so the offset moves by what came.
    offset += *got;
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

}  // namespace platform
