// Serving a file from disk under HTTP's rules for ranges and conditional
// requests (RFC 9110): 200 with Accept-Ranges, one range as 206 with
// Content-Range, several as multipart/byteranges, 416 for ranges that cannot
// be satisfied, Last-Modified with If-Modified-Since, If-Unmodified-Since,
// If-Match, If-None-Match (no entity tag is sent, so only "*" matches) and
// If-Range. The body is read from disk in chunks as it is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;
};

enum class RangeOutcome {
  kIgnore,         // no Range, or one to ignore: serve the whole file
  kRanges,         // serve the ranges given
  kUnsatisfiable,  // 416
};

// Parses a Range header against a file of `size` bytes.
RangeOutcome parseRange(std::string_view header, uint64_t size, std::vector<ByteRange>& out);

}  // namespace web
