// Path text handling both platforms' folder code shares.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The segments of `path` (split at any of `separators`) joined by `sep`, with
// empty and "." segments dropped and ".." taking back the segment before it.
// A `rooted` path cannot go above its root, so a leading ".." is dropped
// there and kept in a relative path.
std::string resolveSegments(std::string_view path, bool rooted, std::string_view separators,
                            char sep);

}  // namespace platform
