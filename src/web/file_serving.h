// Serving a file from disk under HTTP's rules for ranges and conditional
// requests (RFC 9110): 200 with Accept-Ranges, one range as 206 with
// Content-Range, several as multipart/byteranges, 416 for ranges that cannot
// be satisfied, Last-Modified with If-Modified-Since, If-Unmodified-Since,
// If-Match, If-None-Match (no entity tag is sent, so only "*" matches) and
// If-Range. The body goes out as it is read from disk, never whole in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "web/http.h"

namespace web {

// Serves `file` as `contentType`, with the file's modification time as its
// last-modified time. A HEAD request gets the headers of a GET, no body.
void serveFile(Request& req, Response& res, platform::InFile& file, const std::string& contentType);

// --- helpers, exposed for their tests

// An HTTP date (IMF-fixdate) for whole seconds of Unix time.
std::string httpDate(int64_t unixSeconds);
// Reads the three date forms HTTP allows (IMF-fixdate, RFC 850, asctime).
std::optional<int64_t> parseHttpDate(std::string_view text);

}  // namespace web
