/*
 * Cleans a path's text without touching the disk, using `parts` as a stack; the result gets no
 * leading `sep`, so a rooted caller adds its root.
 */
#include "platform/path_text.h"

#include <vector>

namespace platform {

std::string resolveSegments(std::string_view path, bool rooted, std::string_view separators,
                            char sep) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of(separators, i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // dropped
    } else if (part == "..") {
      // "/a/../../b" gives "b" when rooted; "a/../../b" gives "../b" when not.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); k++) {
    if (k) out += sep;
    out += parts[k];
  }
  return out;
}

}  // namespace platform
