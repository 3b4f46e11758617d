// The API key at rest and the writing of the settings file.
//
// The `Key` of `Settings` holds the key in a stored form:
//   "dpapi:" + Base64   the key's bytes protected for the current user; the
//                       only form that is written to the file
//   "plain:" + Base64   the key's bytes only, when protection failed; kept in
//                       memory for the run, never written
//   ""                  no key
//   anything else       no usable key (a file edited by hand)
// Base64 is the standard alphabet with "=" padding and no line breaks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/settings_record.h"

namespace shell {
struct App;
}

namespace settings {

enum class DpapiCall { kProtect, kUnprotect };

// The per-user protection: `kProtect` seals `data`, `kUnprotect` gives back
// what was sealed for this user. Fails with "empty" for empty input, and for
// anything that cannot be unwrapped here.
std::expected<std::string, base::Error> dpapi(DpapiCall call, std::string_view data);

// The stored form of `key`: "dpapi:" when protection works, else "plain:".
std::string protect(std::string_view key);

// The key inside a stored form, or "" when there is none or it cannot be
// unwrapped (another user's, damaged, or neither prefix). Damaged Base64 is
// not an error: the bytes decoded before the damaged place are used.
std::string unprotect(std::string_view stored);

// The API key `app` holds, unwrapped from its stored form; empty when none.
// Takes `app.mu`, so never call it while holding it.
std::string appKey(shell::App& app);

// A place in the order of saves. Take it in the same stretch under the lock
// in which the copy to be saved was taken.
uint64_t saveTicket();

// Writes `s` to the settings file: its folder is made first, then the file
// (mode 0600) is written under a temporary name, flushed to the disk and
// renamed onto the old one, so a crash leaves the old file or the new, never
// a part. A "plain:" key is protected anew and left out when that fails.
//
// Saves never run at the same time. A save whose `ticket` is older than one
// already written is skipped and succeeds: the file then holds a later copy,
// which includes its change. Gives the error text of the write.
base::Status saveSettings(const shell::Settings& s, uint64_t ticket);
base::Status saveSettings(const shell::Settings& s);  // with a fresh ticket

}  // namespace settings
