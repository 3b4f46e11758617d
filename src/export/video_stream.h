// A video export that arrives in pieces while the page makes it, so that no
// side ever holds the whole file. `start` takes the export's free name (an
// empty file under it keeps it from other exports) and writes the bytes that
// follow into "<name>.part" beside it; `finish` renames the part onto the name
// and records the file as the song's export (`settleExport`). A piece that does
// not begin where the last one ended, or that runs past the size announced at
// the start, ends the stream: its part and its name are removed, nothing is
// kept. So do `cancel` and a write that fails. Safe for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "export/written_files.h"
#include "platform/files.h"
#include "store/project.h"

namespace exports {

// What follows the song's base name in a video's file name.
inline constexpr std::string_view kVideoSuffix = " - קריוקי";
// The most bytes `finish` may write over at the start of the file: the
// container's header, whose sizes and duration are known only at the end.
inline constexpr size_t kVideoHeadLimit = 64 * 1024;
// The largest file a start may announce.
inline constexpr uint64_t kVideoSizeLimit = uint64_t{64} << 30;

class VideoStreams {
 public:
  struct Started {
    std::string stream;  // the id the pieces and the finish name
    std::string path;    // the name reserved for the file
  };

  // Begins song `p`'s video, with extension "mp4" or "webm", of at most
  // `size` bytes, in the output folder (made when missing). With `replace`
  // the finished file takes the place of the song's earlier video of the same
  // extension (`settleExport`). Streams left without a piece for longer than
  // `idle` are ended here first. Errors, each the user's message.
  std::expected<Started, base::Error> start(const store::Project& p, std::string_view ext,
                                            uint64_t size, bool replace);
  // Appends `bytes` at `offset`, which must be the number of bytes received so
  // far; gives that number after it. Any error ends the stream.
  std::expected<uint64_t, base::Error> piece(std::string_view stream, uint64_t offset,
                                             std::string_view bytes);
  // Writes `head` over the file's first bytes (at most `kVideoHeadLimit`, and
  // no more than were received), flushes the part to the disk, renames it
  // onto the reserved name and records the export. Any error ends the stream.
  std::expected<Settled, base::Error> finish(std::string_view stream, std::string_view head);
  // Ends the stream and removes what it wrote; false when there was none.
  bool cancel(std::string_view stream);

  std::chrono::steady_clock::duration idle = std::chrono::minutes(10);

 private:
  struct Stream {
    store::Project song;
    std::string kind, dir, path;  // the export's kind for its record, its folder and name
    platform::OutFile part;
    uint64_t received = 0, size = 0;
    bool replace = false;
    std::chrono::steady_clock::time_point touched;
  };
  // Removes the stream's part and its name, and forgets it. Needs `mu_`.
  void drop(std::map<std::string, Stream, std::less<>>::iterator it);

  std::mutex mu_;
  std::map<std::string, Stream, std::less<>> streams_;
};

}  // namespace exports
