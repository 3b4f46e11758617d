#include "store/peaks.h"

#include <cstdint>
#include <mutex>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/song_folder.h"
#include "store/song_lock.h"

namespace store {

namespace {

constexpr std::string_view kMagic = "LYPK";
constexpr unsigned kVersion = 1;
constexpr unsigned kMaxBucketMs = 1000;
constexpr int kFileMode = 0644;
constexpr std::string_view kBad = "נתוני גל הקול לא תקינים";

// Goes from the last byte down, so bytes 2C 01 give 0x012C, 300. The caller makes sure that `at +
// bytes` lies within `s`.
uint32_t readLE(std::string_view s, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

base::Status checkPeaks(std::string_view data) {
  if (data.size() > kMaxPeaksBytes) return base::fail("גל הקול גדול מדי");
  // The length test comes first: the header reads below index without a bounds check.
  if (data.size() < kPeaksHeader || data.substr(0, 4) != kMagic)
    return base::fail(std::string(kBad));
  if (readLE(data, 4, 2) != kVersion) return base::fail("גרסה לא מוכרת של נתוני גל הקול");
  uint32_t bucketMs = readLE(data, 6, 2);
  uint32_t count = readLE(data, 8, 4);
  if (bucketMs == 0 || bucketMs > kMaxBucketMs || count == 0 || count > kMaxPeakBuckets) {
    return base::fail(std::string(kBad));
  }
  // Three buckets take exactly 12 + 2 * 3 = 18 bytes. An exact match also keeps `at + 1` inside
  // the data in the loop below.
  if (data.size() != kPeaksHeader + 2 * size_t{count}) return base::fail(std::string(kBad));
  for (size_t at = kPeaksHeader; at < data.size(); at += 2) {
    // The casts make byte FF count as -1, whatever the sign of plain `char`.
    if (static_cast<int8_t>(data[at]) > static_cast<int8_t>(data[at + 1])) {
      return base::fail(std::string(kBad));
    }
  }
  return {};
}

base::Status savePeaks(const std::string& id, std::string_view data) {
  if (!shell::validID(id)) return base::fail("not found");
  std::string folder = songFolder(id);
  // The song's lock keeps two writes (a page open twice) out of the one
  // temporary name, and keeps a removal from falling between
  // the check below and the write.
  std::lock_guard lock(songLock(id));
  // Peaks belong to a song: none are kept, and no folder is made, without one.
  if (platform::presence(platform::joinPath(folder, kRecordFile)) !=
      platform::Presence::kExists) {
    return base::fail("השיר לא נמצא");
  }
  if (auto s = checkPeaks(data); !s) return s;
  return platform::writeFileAtomic(platform::joinPath(folder, kPeaksFile),
                                   platform::joinPath(folder, kPeaksTemp), data, kFileMode);
}

std::expected<std::string, base::Error> loadPeaks(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  auto data = platform::readFile(songFile(id, kPeaksFile));
  if (!data) return base::fail(std::string(kNoPeaks));
  return data;
}

}  // namespace store
