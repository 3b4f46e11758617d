// Protection of small secrets for the current user, so that what reaches the
// disk can be read back only under the same user account.
//
// On Windows this is DPAPI (CryptProtectData / CryptUnprotectData without
// entropy, description or machine flag). On Linux the bytes are sealed with
// XSalsa20-Poly1305 (libsodium's secretbox) under a random 32-byte key kept in
// the user's data folder ("user.key", mode 0600), made on the first
// protection; a key file that another user owns or may read is refused. A
// protected block carried to another account or machine cannot be unwrapped
// there.
//
// Safe to call from any thread at the same time, and from two processes
// starting at once: both end up with the same key file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

// The protected form of `data`. Each call gives a different block. Fails with
// "empty" for empty input.
std::expected<std::string, base::Error> protectForUser(std::string_view data);

// The bytes that `protectForUser` was given. Fails with "empty" for empty
// input, and with a short English text for a block that was not made for this
// user, was changed, or is no protected block at all.
std::expected<std::string, base::Error> unprotectForUser(std::string_view data);

}  // namespace platform
