/*
 * Makes random hexadecimal strings, checks identifiers that come from outside and searches for a
 * free file name. A new identifier passes the check, as its 16 characters lie within the bounds.
 */
#include "shell/ids.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/random.h"

namespace shell {

static std::string randomHex(size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  // `bytes` must not exceed these 32; the callers ask for 24 and 8.
  unsigned char buf[32];
  platform::randomBytes(buf, bytes);
  std::string out;
  out.reserve(bytes * 2);
  for (size_t i = 0; i < bytes; i++) {
    out += digits[buf[i] >> 4];
    out += digits[buf[i] & 15];
  }
  return out;
}

std::string newToken() { return randomHex(24); }

std::string newID() { return randomHex(8); }

bool validID(std::string_view id) {
  if (id.size() < 8 || id.size() > 40) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string uniquePath(const std::string& dir, const std::string& base, const std::string& ext) {
  std::string candidate = platform::joinPath(dir, base + ext);
  // After candidate 999 is built, n becomes 1000 and the loop stops, even if that name is taken.
  for (int n = 2; platform::presence(candidate) != platform::Presence::kMissing && n <= 999; n++) {
    candidate = platform::joinPath(dir, base + " (" + std::to_string(n) + ")" + ext);
  }
  return candidate;
}

}  // namespace shell
