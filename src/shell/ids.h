// Tokens, identifiers and free file names.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A new access token: 48 lower-case hexadecimal characters from 24 random bytes.
std::string newToken();

// A new project identifier: 16 lower-case hexadecimal characters from 8 random bytes.
std::string newID();

// Whether an identifier from outside may be used in a path: 8 to 40
// characters, each 0-9 or a-f.
bool validID(std::string_view id);

// The first of dir/base+ext, dir/base (2)+ext ... dir/base (999)+ext that does
// not exist. A name whose status cannot be queried counts as taken. When all
// 999 are taken the last candidate is given (a writer that creates files
// exclusively then fails instead of replacing it). `ext` carries its dot.
std::string uniquePath(const std::string& dir, const std::string& base, const std::string& ext);

}  // namespace shell
