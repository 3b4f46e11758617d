/*
 * Keeps a table of videos being written, keyed by random id, and takes each from a reserved name
 * and a part file to one finished export. `start` makes the entry, `piece` grows the part strictly
 * in order, and `finish` or `cancel` takes the entry out. A failure after the lookup goes through
 * `drop`, so that id is unknown from then on. One mutex guards the table and stays held during the
 * disk work, so calls for different streams wait for each other.
 */
#include "export/video_stream.h"

#include <utility>

#include "export/export_file.h"
#include "export/file_name.h"
#include "platform/folders.h"
#include "platform/random.h"
#include "shell/folders.h"

namespace exports {

namespace {

constexpr int kFileMode = 0644;
constexpr std::string_view kPart = ".part";

constexpr std::string_view kNoFolder = "לא הצלחנו ליצור את התיקייה";
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הסרטון. אולי אין מספיק מקום בדיסק?";
constexpr std::string_view kBadKind = "סוג סרטון לא מוכר";
constexpr std::string_view kTooLarge = "הסרטון גדול מדי";
constexpr std::string_view kNoStream = "הסרטון כבר לא נכתב. נסו ליצור אותו שוב.";
constexpr std::string_view kOutOfOrder = "חלק של הסרטון הגיע שלא במקומו. הסרטון לא נשמר.";
constexpr std::string_view kPastSize = "הסרטון גדול מהגודל שהוכרז. הסרטון לא נשמר.";
constexpr std::string_view kBadHead = "תחילת הסרטון לא תקינה. הסרטון לא נשמר.";

// The suffix, a number as " (1000)", the longer extension and the part's fit
// in the room a base name leaves.
static_assert(kVideoSuffix.size() + std::string_view(" (1000)").size() + std::string_view(".webm").size() +
                  kPart.size() <=
              kNameRoom);

// Each byte gives two hex digits, high half first: 0xa7 becomes "a7", so 16 bytes make a
// 32-character id.
std::string newId() {
  unsigned char bytes[16];
  platform::randomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

}  // namespace

// The paths are read from the entry, so the erase comes last. After it, `it` and references into
// the entry are dead: callers return at once or, as in `start`, already hold the next iterator.
void VideoStreams::drop(std::map<std::string, Stream, std::less<>>::iterator it) {
  (void)it->second.part.close();
  (void)platform::removeAll(it->second.path + std::string(kPart));
  (void)platform::removeAll(it->second.path);
  streams_.erase(it);
}

std::expected<VideoStreams::Started, base::Error> VideoStreams::start(const store::Project& p,
                                                                      std::string_view ext,
                                                                      uint64_t size,
                                                                      bool replace) {
  if (ext != "mp4" && ext != "webm") return base::fail(std::string(kBadKind));
  if (size == 0 || size > kVideoSizeLimit) return base::fail(std::string(kTooLarge));
  std::string dir = shell::outputDir();
  if (!platform::makeDirs(dir)) return base::fail(std::string(kNoFolder) + " " + dir);

  std::lock_guard lock(mu_);
  auto now = std::chrono::steady_clock::now();
  for (auto it = streams_.begin(); it != streams_.end();) {
    auto next = std::next(it);
    if (now - it->second.touched > idle) drop(it);
    it = next;
  }
  auto path = reserveName(dir, fileName(p.Title) + std::string(kVideoSuffix), "." + std::string(ext));
  if (!path) return std::unexpected(path.error());
  auto part = platform::OutFile::create(*path + std::string(kPart), kFileMode,
                                        platform::OutFile::Mode::kTruncate);
  // The reserved name is on disk but no entry exists for `drop` yet, so it is removed by hand.
  if (!part) {
    (void)platform::removeAll(*path);
    return base::fail(std::string(kNotSaved));
  }
  std::string id = newId();
  // The kind carries the extension, so mp4 and webm are recorded apart and a new "video-mp4" does
  // not replace a webm.
  streams_.emplace(id, Stream{p, "video-" + std::string(ext), dir, *path, std::move(*part), 0,
                              size, replace, now});
  return Started{id, *path};
}

std::expected<uint64_t, base::Error> VideoStreams::piece(std::string_view stream, uint64_t offset,
                                                         std::string_view bytes) {
  std::lock_guard lock(mu_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return base::fail(std::string(kNoStream));
  Stream& s = it->second;
  if (offset != s.received) {
    drop(it);
    return base::fail(std::string(kOutOfOrder));
  }
  // `received` never exceeds `size`, so the subtraction cannot wrap. With size 100 and 90
  // received, 10 more bytes pass and 11 end the stream.
  if (bytes.size() > s.size - s.received) {
    drop(it);
    return base::fail(std::string(kPastSize));
  }
  if (!s.part.write(bytes)) {
    drop(it);
    return base::fail(std::string(kNotSaved));
  }
  s.received += bytes.size();
  s.touched = std::chrono::steady_clock::now();
  return s.received;
}

std::expected<Settled, base::Error> VideoStreams::finish(std::string_view stream,
                                                         std::string_view head) {
  std::lock_guard lock(mu_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return base::fail(std::string(kNoStream));
  Stream& s = it->second;
  if (s.received == 0 || head.size() > kVideoHeadLimit || head.size() > s.received) {
    drop(it);
    return base::fail(std::string(kBadHead));
  }
  std::string part = s.path + std::string(kPart);
  // The header goes in before the flush, the part is closed before its rename, and the folder is
  // synced last so that the rename itself reaches the disk. The chain stops at the first failure;
  // `drop` then clears both names, whichever one holds the bytes.
  bool ok = (head.empty() || s.part.writeAt(0, head)) && s.part.sync() && s.part.close() &&
            platform::renameReplace(part, s.path) && platform::syncDir(s.dir);
  if (!ok) {
    drop(it);
    return base::fail(std::string(kNotSaved));
  }
  // Moved out first, because the erase destroys what `s` refers to. The checksum is read back from
  // the finished file: the header was written over after the pieces came, so a sum gathered along
  // the way would not match.
  Stream done = std::move(s);
  streams_.erase(it);
  return settleExport(done.song, done.kind, done.dir, done.path, fileChecksum(done.path),
                      done.replace);
}

bool VideoStreams::cancel(std::string_view stream) {
  std::lock_guard lock(mu_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return false;
  drop(it);
  return true;
}

}  // namespace exports
