// What the page may ask the system to open: the output folder, a file
// directly in it, or one of a few fixed web pages.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace exports {

// Where the user makes a Gemini API key, and the Gemini API terms; the page
// gets both from the server (web/page_constants.h).
inline constexpr std::string_view kKeyPageAddress = "https://aistudio.google.com/app/apikey";
inline constexpr std::string_view kTermsAddress = "https://ai.google.dev/gemini-api/terms";

// The web pages that may be opened, compared byte for byte: the two above and
// the maker's site.
std::span<const std::string> openableAddresses();

// Whether `url` is one of `openableAddresses()`.
bool openableAddress(std::string_view url);

// The path to open for `given`: the output folder when it is empty, the
// cleaned path when it names something directly in that folder, "forbidden"
// otherwise. Makes the output folder when it is allowed.
std::expected<std::string, base::Error> openablePath(const std::string& given);

}  // namespace exports
