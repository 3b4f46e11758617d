#include "store/sound.h"

#include <vector>


#include "platform/files.h"
#include "platform/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/song_folder.h"

namespace store {

namespace {

constexpr int kFileMode = 0644;
constexpr size_t kChunk = 1 << 20;

uint32_t readLE(std::string_view s, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Fills `buf` as far as the reader goes; the count read.
std::expected<size_t, base::Error> readFull(const ByteReader& read, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    auto r = read(buf + got, n - got);
    if (!r) return std::unexpected(r.error());
    if (*r == 0) break;
    got += *r;
  }
  return got;
}

// Copies the samples after the header into `file`: exactly `length` bytes,
// then the end of the body.
base::Status copySamples(const ByteReader& read, platform::OutFile& file, uint32_t length) {
  std::vector<char> buf(kChunk);
  uint64_t seen = 0;
  for (;;) {
    auto n = read(buf.data(), buf.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    seen += *n;
    if (seen > length) return base::fail(std::string(kSoundLength));
    if (!file.write(buf.data(), *n)) return base::fail(std::string(kNotSaved));
  }
  if (seen != length) return base::fail(std::string(kSoundLength));
  return {};
}

}  // namespace

std::expected<uint32_t, base::Error> checkSoundHeader(std::string_view h) {
  if (h.size() < kSoundHeader || h.substr(0, 4) != "RIFF" || h.substr(8, 4) != "WAVE" ||
      h.substr(12, 4) != "fmt " || h.substr(36, 4) != "data") {
    return base::fail(std::string(kBadSound));
  }
  bool format = readLE(h, 16, 4) == 16 && readLE(h, 20, 2) == 1 && readLE(h, 22, 2) == 1 &&
                readLE(h, 24, 4) == kSoundRate && readLE(h, 28, 4) == 2 * kSoundRate &&
                readLE(h, 32, 2) == 2 && readLE(h, 34, 2) == 16;
  if (!format) return base::fail(std::string(kSoundFormat));
  uint32_t length = readLE(h, 40, 4);
  if (length == 0 || length % 2 != 0 || readLE(h, 4, 4) != length + 36u) {
    return base::fail(std::string(kSoundLength));
  }
  if (kSoundHeader + uint64_t{length} > kMaxSoundBytes) {
    return base::fail(std::string(kSoundTooLarge));
  }
  return length;
}

base::Status saveSound(const std::string& id, const ByteReader& read) {
  if (!shell::validID(id)) return base::fail("not found");
  // A song that is not there is refused before its body is read.
  if (platform::presence(songFile(id, kRecordFile)) == platform::Presence::kMissing) {
    return base::fail("השיר לא נמצא");
  }
  std::string head(kSoundHeader, '\0');
  auto got = readFull(read, head.data(), head.size());
  if (!got) return std::unexpected(got.error());
  if (*got < kSoundHeader) return base::fail(std::string(kBadSound));
  auto length = checkSoundHeader(head);
  if (!length) return std::unexpected(length.error());

  // The body is written without the song's lock: a name of its own, so
  // that two sounds of one song arriving together never share a file.
  if (auto made = platform::makeDirs(arrivalsFolder());
      !made && platform::presence(arrivalsFolder()) != platform::Presence::kExists) {
    return base::fail(std::string(kNotSaved));
  }
  const std::string temp = platform::joinPath(arrivalsFolder(), id + "." + shell::newID() + ".wav");
  auto file = platform::OutFile::create(temp, kFileMode, platform::OutFile::Mode::kExclusive);
  if (!file) return base::fail(std::string(kNotSaved));
  base::Status s = file->write(head) ? copySamples(read, *file, *length)
                                     : base::fail(std::string(kNotSaved));
  if (s && !file->sync()) s = base::fail(std::string(kNotSaved));
  // Closed before the rename or the removal: Windows does neither to an
  // open file.
  if (!file->close() && s) s = base::fail(std::string(kNotSaved));
  // Under the song's lock: the record is read anew (a song removed
  // meanwhile is refused and never made again), the file renamed into the
  // folder, and the record written, with no removal in between.
  if (s) {
    s = updateProject(id, [&](Project& p) -> base::Status {
      if (!platform::renameReplace(temp, songFile(id, kSoundFile))) return base::fail(std::string(kNotSaved));
      p.Sound = static_cast<int64_t>(kSoundHeader + *length);
      return {};
    });
  }
  if (!s) (void)platform::removeAll(temp);
  return s;
}

}  // namespace store
